#include <algorithm>
#include <cstring>

#include "row_view.h"

namespace scrivel {

void translate_chars(const char *from, const char *to, std::string &text) {
    if (!from || !to) return;
    // Only the positions both texts have: characters of `from` beyond the
    // end of `to` have no replacement.
    const size_t pairs = std::min(std::strlen(from), std::strlen(to));
    for (char &c : text) {
        const void *found = std::memchr(from, c, pairs);
        if (found) c = to[static_cast<const char *>(found) - from];
    }
}

}  // namespace scrivel
