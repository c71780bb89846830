// The option scanner: short options in command-line order, no reordering,
// no messages of its own, "@<file>" argument files expanded in place.
//
// A letter outside the option string, or a letter whose argument is missing,
// comes back as GETOPT1_UNKNOWN: '?' is a real help switch of the tools.
// Given the empty option string, every "-<c><rest>" word comes back as c with
// <rest> as its argument (the element lister reads its field switches so).
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "velmor.h"

namespace {

// Option arguments point into the words themselves, as callers expect of an
// option scanner: into argv for words typed on the command line, and into
// texts kept for the life of the process for words read from argument files.
// So an argument stays valid after the scan has ended.
struct Word {
    char *text;
    int origin;          // index of the argv word it came from
    bool unreadable;     // an "@<file>" that could not be read
};

// Words read from argument files (a deque keeps each text where it is).
std::deque<std::string> &argument_file_words() {
    static std::deque<std::string> words;
    return words;
}

char *kept(const std::string &text) {
    argument_file_words().push_back(text);
    return &argument_file_words().back()[0];
}

struct Words {
    std::vector<Word> list;
    size_t index = 0;    // next word
    size_t position = 0; // position inside the current word (grouped letters)
    size_t bytes_read = 0;  // of all argument files of this command line
};

constexpr int kMaxArgumentFileDepth = 8;
// Argument files hold a few options; these bounds keep a device ("@/dev/zero")
// or files naming each other many times over from eating all memory.
constexpr size_t kMaxArgumentFileBytes = size_t(1) << 20;
constexpr size_t kMaxArgumentBytesTotal = size_t(4) << 20;

// Reads a whole argument file within the bounds; false when it cannot be read
// (missing, a directory, a read error) or is too large.
bool read_argument_file(const char *path, Words &words, std::string *content) {
    FILE *file = std::fopen(path, "rb");
    if (!file) return false;
    char buffer[8192];
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got == 0) break;
        if (content->size() + got > kMaxArgumentFileBytes ||
            words.bytes_read + got > kMaxArgumentBytesTotal) {
            ok = false;
            break;
        }
        content->append(buffer, got);
        words.bytes_read += got;
    }
    if (std::ferror(file)) ok = false;
    std::fclose(file);
    return ok;
}

// Splits an argument file into words: blanks separate, double quotes group.
std::vector<std::string> split_words(const std::string &text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : text) {
        if (quoted) {
            if (c == '"') quoted = false;
            else word += c;
        } else if (c == '"') {
            quoted = in_word = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

void add_word(Words &words, char *text, int origin, int depth) {
    if (std::strlen(text) > 1 && text[0] == '@') {
        std::string content;
        if (depth >= kMaxArgumentFileDepth || !read_argument_file(text + 1, words, &content)) {
            words.list.push_back({text, origin, true});
            return;
        }
        for (const std::string &word : split_words(content))
            add_word(words, kept(word), origin, depth + 1);
        return;
    }
    words.list.push_back({text, origin, false});
}

Words *expand(int argc, char **argv) {
    auto *words = new (std::nothrow) Words;
    if (!words) return nullptr;
    try {
        for (int i = 1; i < argc; ++i)
            if (argv[i]) add_word(*words, argv[i], i, 0);
    } catch (const std::exception &) {
        // Out of memory: no exception may leave the library.
        delete words;
        return nullptr;
    }
    return words;
}

// The argv index the caller sees: the word the scan stands on, or argc at the end.
int32_t visible_index(const Words &words, int argc) {
    return words.index < words.list.size() ? words.list[words.index].origin : argc;
}

int finish(Getopt1State *state, Words *words, int argc) {
    state->optind = visible_index(*words, argc);
    state->optarg = nullptr;
    delete words;
    state->words = nullptr;
    state->position = -1;  // further calls keep answering -1
    return -1;
}

}  // namespace

extern "C" {

void initgetopt1(Getopt1State *state) {
    if (!state) return;
    std::memset(state, 0, sizeof *state);
    state->optind = 1;
}

int getopt1(Getopt1State *state, int argc, char **argv, const char *options) {
    if (!state) return -1;
    if (!state->words) {
        if (state->position == -1) return -1;  // this scan already ended
        state->words = expand(argc, argv);
        if (!state->words) return -1;
    }
    auto *words = static_cast<Words *>(state->words);
    state->optarg = nullptr;
    const std::string option_letters = options ? options : "";

    if (words->position == 0) {
        if (words->index >= words->list.size()) {
            return finish(state, words, argc);
        }
        Word &word = words->list[words->index];
        if (word.unreadable) {
            ++words->index;
            state->optind = visible_index(*words, argc);
            return GETOPT1_UNKNOWN;
        }
        if (std::strlen(word.text) < 2 || word.text[0] != '-') return finish(state, words, argc);
        if (std::strcmp(word.text, "--") == 0) {
            ++words->index;
            return finish(state, words, argc);
        }
        words->position = 1;
    }

    Word &word = words->list[words->index];
    const char letter = word.text[words->position];
    const std::string rest = word.text + words->position + 1;

    if (option_letters.empty()) {
        // Raw mode: the letter and the rest of the word.
        state->optarg = &word.text[words->position + 1];
        words->position = 0;
        ++words->index;
        state->optind = visible_index(*words, argc);
        return static_cast<unsigned char>(letter);
    }

    const size_t at = letter == ':' ? std::string::npos : option_letters.find(letter);
    const bool takes_argument =
        at != std::string::npos && at + 1 < option_letters.size() && option_letters[at + 1] == ':';
    int result = at == std::string::npos ? GETOPT1_UNKNOWN : static_cast<unsigned char>(letter);

    if (takes_argument) {
        if (!rest.empty()) {
            state->optarg = &word.text[words->position + 1];
            ++words->index;
        } else if (words->index + 1 < words->list.size()) {
            ++words->index;
            state->optarg = words->list[words->index].text;
            ++words->index;
        } else {
            ++words->index;  // argument missing at the end of the line
            result = GETOPT1_UNKNOWN;
        }
        words->position = 0;
    } else if (rest.empty()) {
        words->position = 0;
        ++words->index;
    } else {
        ++words->position;  // grouped letters: "-sp" is "-s -p"
    }
    state->optind = visible_index(*words, argc);
    return result;
}

}  // extern "C"
