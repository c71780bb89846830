#include "list_text.h"

namespace scrivel {
namespace {

// Braces keep a text as it is when the braces inside it balance (a brace
// after a backslash does not count, as Tcl's parser has it), it does not end
// in a backslash that would quote the closing brace, and no backslash stands
// before a line end (Tcl replaces that pair even inside braces).
bool braces_keep(std::string_view text) {
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            if (i + 1 == text.size() || text[i + 1] == '\n') return false;
            ++i;  // the quoted character does not count
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth < 0) return false;
        }
    }
    return depth == 0;
}

}  // namespace

void append_list_element(std::string &list, std::string_view text) {
    if (braces_keep(text)) {
        list += '{';
        list += text;
        list += '}';
        return;
    }
    for (char c : text) {
        switch (c) {
        case '\n': list += "\\n"; break;
        case '\t': list += "\\t"; break;
        case '\r': list += "\\r"; break;
        case '\v': list += "\\v"; break;
        case '\f': list += "\\f"; break;
        case '\\': case '{': case '}': case '[': case ']': case '$': case '"':
        case ';': case ' ':
            list += '\\';
            list += c;
            break;
        default: list += c;
        }
    }
}

std::string list_of(std::initializer_list<std::string_view> texts) {
    std::string list;
    for (std::string_view text : texts) {
        if (!list.empty()) list += ' ';
        append_list_element(list, text);
    }
    return list;
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c == 0) {
            // Tcl's form of U+0000: a zero byte would end the text in its C calls.
            out += "\xC0\x80";
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool utf8_to_latin1(std::string_view utf8, std::string &bytes) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Two-byte forms C2..C3 hold U+0080..U+00FF. Tcl writes U+0000 as
        // C0 80 in its strings, so that form stands for a zero byte.
        if ((c == 0xC0 || c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            unsigned char next = static_cast<unsigned char>(utf8[i + 1]);
            if ((next & 0xC0) == 0x80 && (c != 0xC0 || next == 0x80)) {
                out += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
                ++i;
                continue;
            }
        }
        return false;
    }
    bytes = std::move(out);
    return true;
}

}  // namespace scrivel
