// The header printer: walks the tree a read left in the IAppData.
#include "header_printer.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quenby {

namespace {

bool same_value(const char *a, const char *b) {
    std::string x = a ? a : "", y = b ? b : "";
    auto trim = [](std::string &s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
    };
    trim(x);
    trim(y);
    return strcasecmp(x.c_str(), y.c_str()) == 0;
}

// Keys printed with the index that their array information counts.
bool indexed_for_printing(const char *key) {
    static const char *const keys[] = {"energy window", "energy window lower level", "energy window upper level"};
    for (const char *name : keys)
        if (key && strcasecmp(key, name) == 0) return true;
    return false;
}

int array_chain_length(const InterfileNode *array) {
    int count = 0;
    for (; array && array->kind == INTERFILE_NODE_ARRAY; array = array->array) ++count;
    return count;
}

void print_line(IAppData *iapp, const InterfileNode *node) {
    if (node->kind != INTERFILE_NODE_KEY && node->kind != INTERFILE_NODE_SELECT) return;
    if (!node->value || !*node->value) return;
    // Keys the definitions do not know are printed as the header wrote them.
    const char *key = getinterkey(iapp, node->key);
    if (!key) key = node->key_text;
    if (indexed_for_printing(key) && node->array && node->array->kind == INTERFILE_NODE_ARRAY)
        std::printf("%s[%d] := %s\n", key, array_chain_length(node->array), node->value);
    else
        std::printf("%s := %s\n", key, node->value);
}

}  // namespace

void printInterfileTree(IAppData *iapp) {
    if (!iapp || !iapp->tree) return;
    // Each node before its children, with an explicit stack (the tree is at
    // most five levels deep, but its lists are long).
    std::vector<const InterfileNode *> stack;
    if (iapp->tree->child) stack.push_back(iapp->tree->child);
    while (!stack.empty()) {
        const InterfileNode *node = stack.back();
        stack.pop_back();
        if (node->next) stack.push_back(node->next);
        print_line(iapp, node);
        if (node->kind == INTERFILE_NODE_SELECT) {
            // Only the branches serving the line's value.
            std::vector<const InterfileNode *> chosen;
            for (const InterfileNode *branch = node->child; branch; branch = branch->next)
                if (same_value(branch->value, node->value)) chosen.push_back(branch);
            for (auto it = chosen.rbegin(); it != chosen.rend(); ++it)
                if ((*it)->child) stack.push_back((*it)->child);
        } else if (node->child) {
            stack.push_back(node->child);
        }
    }
    std::fflush(stdout);
}

}  // namespace quenby
