// Where a listing goes: the "-o" file, or the standard output stream when
// there is none or it cannot be created.
#pragma once

#include <cstdio>
#include <string>

namespace lorvat {

// A regular listing file is written under a temporary name beside it and
// moved over the target only when complete, so a listing cut short (a full
// disk) never replaces an existing file. Devices, pipes and links are written
// in place.
class ListingOutput {
public:
    explicit ListingOutput(const char *target);
    ~ListingOutput();
    ListingOutput(const ListingOutput &) = delete;
    ListingOutput &operator=(const ListingOutput &) = delete;

    FILE *stream() const { return stream_; }
    // The name to show in a message about the output.
    const char *shown_name() const;
    // Flushes the listing and puts a file in place; false when any of it failed.
    bool finish();

private:
    std::string target_;
    std::string temporary_;  // empty when writing in place or to stdout
    FILE *stream_ = stdout;
    bool to_file_ = false;
};

}  // namespace lorvat
