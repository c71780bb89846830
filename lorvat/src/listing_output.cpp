#include "listing_output.h"

namespace lorvat {

ListingOutput::ListingOutput(const char *target) {
    if (!target) return;
    target_ = target;
    // A listing file that cannot be created (or may not be replaced) leaves
    // the listing on the standard output stream.
    if (!file_.open(target_)) return;
    if (FILE *stream = file_.stream()) {
        stream_ = stream;
        to_file_ = true;
    }
}

const char *ListingOutput::shown_name() const {
    return to_file_ ? target_.c_str() : "standard output";
}

bool ListingOutput::finish() {
    if (!to_file_) return std::fflush(stream_) == 0 && !std::ferror(stream_);
    stream_ = nullptr;
    return file_.commit();
}

}  // namespace lorvat
