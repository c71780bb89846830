// libvelmor.so exports the C interface of velmor.h and nothing else: no C++
// insides, no standard-library template instances a program could bind to by
// accident and then depend on.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "velmor_testing/run_program.h"

namespace {

bool is_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The names of the functions velmor.h declares (every one is VELMOR_EXPORT):
// the name before the first '(' of each declaration.
std::set<std::string> declared_functions() {
    std::ifstream header(VELMOR_PUBLIC_HEADER);
    std::string text, line;
    while (std::getline(header, line)) {
        if (line.rfind("#", 0) != 0) text += line + "\n";  // not the macro's own definition
    }
    std::set<std::string> names;
    const std::string marker = "VELMOR_EXPORT";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const size_t parenthesis = text.find('(', at);
        if (parenthesis == std::string::npos || text.find(';', at) < parenthesis) continue;
        size_t end = parenthesis;
        while (end > at && !is_name_character(text[end - 1])) --end;
        size_t start = end;
        while (start > at && is_name_character(text[start - 1])) --start;
        names.insert(text.substr(start, end - start));
    }
    return names;
}

// The defined dynamic symbols of the shared library, as nm -D lists them.
std::set<std::string> exported_symbols(std::string *listing) {
    const velmor_testing::RunResult run =
        velmor_testing::run_program("nm", {"-D", "--defined-only", VELMOR_SHARED_LIBRARY});
    std::set<std::string> names;
    if (run.status != 0) return names;
    *listing = run.out;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty()) names.insert(name);
    }
    return names;
}

TEST(Exports, SharedLibraryExportsExactlyTheFunctionsOfTheHeader) {
    const std::set<std::string> declared = declared_functions();
    ASSERT_GT(declared.size(), 50u) << "velmor.h not read from " << VELMOR_PUBLIC_HEADER;
    std::string listing;
    const std::set<std::string> exported = exported_symbols(&listing);
    ASSERT_FALSE(exported.empty()) << "nm -D gave nothing for " << VELMOR_SHARED_LIBRARY;
    EXPECT_EQ(exported.size(), declared.size()) << listing;
    for (const std::string &name : exported) {
        EXPECT_TRUE(declared.count(name)) << name << " is exported but not declared in velmor.h";
    }
    for (const std::string &name : declared) {
        EXPECT_TRUE(exported.count(name)) << name << " is declared in velmor.h but not exported";
    }
}

}  // namespace
