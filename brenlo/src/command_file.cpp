/*
 * Runs conversions from a text file, one per line. run_command_file reads a line, request_of_line
 * splits it into words and fills a request from the switches, and convert_acr_file carries the
 * request out. A line that is too long or fails to convert only sets the status to 1, while a read
 * error or a line without file names ends the run at once.
 */
#include "command_file.h"

#include <sys/stat.h>

#include <cstdio>

namespace brenlo {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

struct File {
    std::FILE *stream = nullptr;
    ~File() {
        if (stream) std::fclose(stream);
    }
};

enum class LineRead { line, too_long, end, error };

// Reads one line without its line end (and without a '\r' before it).
LineRead read_line(std::FILE *stream, std::string *line) {
    line->clear();
    bool too_long = false;
    int c;
    while ((c = std::getc(stream)) != EOF && c != '\n') {
        // Characters past the limit are dropped but still read, so memory stays bounded and the
        // next call starts at the next line.
        if (line->size() < kLongestCommandLine) line->push_back(char(c));
        else too_long = true;
    }
    if (c == EOF) {
        if (std::ferror(stream)) return LineRead::error;
        // A last line without a newline still counts as a line; only an empty rest is the end.
        if (line->empty() && !too_long) return LineRead::end;
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return too_long ? LineRead::too_long : LineRead::line;
}

}  // namespace

std::vector<std::string> command_words(const std::string &line) {
    std::vector<std::string> words;
    size_t at = 0;
    // The first word takes any blanks the line begins with.
    while (at < line.size() && is_blank(line[at])) ++at;
    while (at < line.size() && !is_blank(line[at])) ++at;
    words.push_back(line.substr(0, at));
    while (at < line.size()) {
        while (at < line.size() && is_blank(line[at])) ++at;
        // Blanks at the end of the line add an empty last word: "-r " gives "-r" and "".
        const size_t start = at;
        while (at < line.size() && !is_blank(line[at])) ++at;
        words.push_back(line.substr(start, at - start));
    }
    return words;
}

ConversionRequest request_of_line(const std::string &line) {
    ConversionRequest request;
    const std::vector<std::string> words = command_words(line);
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        // Moves i on as well, so a value is not read again as a switch: "-i -o x" sets the input
        // to "-o" and ignores x.
        auto next = [&]() { return i + 1 < words.size() ? words[++i] : std::string(); };
        if (word == "-i" || word == "-I") request.input = next();
        else if (word == "-o" || word == "-O") request.output = next();
        else if (word == "-l" || word == "-L") request.log = next();
        else if (word == "-n" || word == "-N") request.nm_letter = next();
        else if (word == "-r" || word == "-R") request.skip_retired = true;
    }
    return request;
}

int run_command_file(const std::string &name) {
    File file;
    file.stream = std::fopen(name.c_str(), "r");
    // fopen can succeed on a directory, hence the type check on the open stream.
    struct stat info {};
    if (!file.stream || ::fstat(fileno(file.stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "Cannot open command file: %s\n", name.c_str());
        return 1;
    }
    int status = 0;
    std::string line;
    for (unsigned number = 1;; ++number) {
        const LineRead read = read_line(file.stream, &line);
        if (read == LineRead::end) break;
        if (read == LineRead::error) {
            std::fprintf(stderr, "Cannot read command file: %s\n", name.c_str());
            return 1;
        }
        if (read == LineRead::too_long) {
            std::fprintf(stderr, "%s: line %u is longer than %zu characters; not run\n", name.c_str(),
                         number, kLongestCommandLine);
            status = 1;
            continue;
        }
        const ConversionRequest request = request_of_line(line);
        // A blank line has no names either, so it ends the run with 1 even if all earlier lines
        // converted.
        if (!has_file_names(request)) return 1;
        if (convert_acr_file(request, name.c_str()) != 0) status = 1;
    }
    return status;
}

}  // namespace brenlo
