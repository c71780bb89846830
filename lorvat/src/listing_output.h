// Where a listing goes: the "-o" file, or the standard output stream when
// there is none or it cannot be created.
#pragma once

#include <cstdio>
#include <string>

#include "velmor_support/output_file.h"

namespace lorvat {

// A listing file is written as every output file of the toolkit is
// (velmor_support::OutputFile): a listing cut short (a full disk) never
// replaces an existing file, and a replaced one keeps its permissions.
class ListingOutput {
public:
    explicit ListingOutput(const char *target);
    ListingOutput(const ListingOutput &) = delete;
    ListingOutput &operator=(const ListingOutput &) = delete;

    FILE *stream() const { return stream_; }
    // The name to show in a message about the output.
    const char *shown_name() const;
    // Flushes the listing and puts a file in place; false when any of it failed.
    bool finish();
    // Why the listing file failed ("<name>: what was wrong"), when it did.
    const std::string &error() const { return file_.error(); }

private:
    std::string target_;
    velmor_support::OutputFile file_;
    FILE *stream_ = stdout;
    bool to_file_ = false;
};

}  // namespace lorvat
