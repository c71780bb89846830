// Reading an Interfile header into a tree: lines "key := value" up to
// "END OF INTERFILE", every line kept in file order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "interfile_header.h"
#include "interfile_study.h"
#include "interfile_text.h"

namespace velmor {

namespace {

// The text up to "END OF INTERFILE" must fit in this much: what follows is
// not header (medcon can put header and image data in one file).
constexpr size_t kMaxHeaderBytes = 1u << 20;
// Indexes such as "energy window [n]" count energy windows: 16 bits.
constexpr uint64_t kMaxIndex = 65535;

// Reads at most `limit` bytes of a regular file.
bool read_head(const std::string &path, size_t limit, std::string *bytes, bool *more, std::string *error) {
    // Both failures put the path into *error here, because read_interfile_header passes this text
    // on without adding it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": cannot be opened (" + std::strerror(errno) + ")";
        return false;
    }
    struct stat info {};
    // A directory can be opened for reading too, so the type is checked on the open descriptor.
    // That also ties the size used below to the very file that is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = path + ": is not a regular file";
        return false;
    }
    // The buffer gets the smaller of file size and limit: a 300 KiB file is read whole, a 40 MiB
    // file only for its first 1 MiB.
    bytes->resize(std::min<uint64_t>(uint64_t(info.st_size), limit));
    size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = ::read(fd, &(*bytes)[done], bytes->size() - done);
        // read may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
        // on from `done` until the buffer is full.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    ::close(fd);
    // When the loop stopped early, the zero bytes left by the first resize must go, or the parser
    // would meet them as NUL bytes.
    bytes->resize(done);
    *more = uint64_t(info.st_size) > limit;
    return true;
}

// Builds the tree line by line: where each line goes depends on the
// selecting lines ("type of data", "process status") read before it.
class TreeBuilder {
public:
    // The root is the first node made and so the front of header.nodes, which is where
    // Checker::gather starts its walk. Call start() before the first add().
    TreeBuilder(VelmorInterfileHeader &header) : header_(header) {
        root_ = new_node(INTERFILE_NODE_HEADER);
        root_->header = &header_;
    }
    InterfileNode *root() const { return root_; }

    // Places one line (its key as written and in comparable form); false
    // with *error set for a line that cannot be kept.
    bool add(int line_number, const std::string &key_written, const std::string &comparable,
             const std::string &value, std::string *error) {
        // The whole key is looked up first, so a key whose definition includes its bracket keeps
        // it and gets index 0. Only a key not found this way is split into a base and an index.
        uint16_t key = header_.keys->find(comparable);
        uint32_t index = 0;
        std::string shown = trim_blanks(key_written);
        if (!shown.empty() && shown[0] == '!') shown = trim_blanks(shown.substr(1));
        if (!key && !comparable.empty() && comparable.back() == ']') {
            const size_t open = comparable.rfind('[');
            const uint16_t base = open == std::string::npos ? 0 : header_.keys->find_indexed(comparable.substr(0, open));
            if (base) {
                std::string problem;
                // The text between the brackets: for "abc [12]" `open` is 4 and the size 8, so two
                // characters from position 5 give "12".
                const std::string digits = comparable.substr(open + 1, comparable.size() - open - 2);
                const auto number = whole_value(digits, kMaxIndex, &problem);
                // Index 0 is refused because 0 in a node means "no index" and array_node counts
                // from 1.
                if (!number || *number == 0) {
                    *error = "line " + std::to_string(line_number) + ": the index of \"" + shown +
                             "\" " + (problem.empty() ? "is out of range" : problem);
                    return false;
                }
                key = base;
                index = uint32_t(*number);
                const size_t shown_open = shown.rfind('[');
                shown = trim_blanks(shown.substr(0, shown_open));
            }
        }
        // A line without a definition is logged but still kept as an ordinary key line, so it
        // stays in the tree with its text and line number.
        const KeyDefinition *definition = header_.keys->at(key);
        if (!definition)
            log_message(header_.log,
                        (header_.path + ": line " + std::to_string(line_number) + ": key \"" + shown +
                         "\" is not known and is not translated")
                            .c_str(),
                        LOG_INFO);

        const KeyRole role = definition ? definition->role : KeyRole::key;
        InterfileNode *node = new_node(role == KeyRole::select ? INTERFILE_NODE_SELECT : INTERFILE_NODE_KEY);
        node->key = key;
        node->line = line_number;
        node->key_text = keep(shown);
        node->value = keep(value);
        node->index = index;
        if (index) node->array = array_node(index);
        place(node, definition);
        return true;
    }

private:
    // Nodes belong to header_.nodes and are linked by plain pointers, so that container must not
    // move its elements when it grows. Both texts start as "" so that a reader can look at them
    // without a null check.
    InterfileNode *new_node(int16_t kind) {
        header_.nodes.emplace_back();
        InterfileNode *node = &header_.nodes.back();
        node->kind = kind;
        node->key_text = "";
        node->value = "";
        return node;
    }

    // Nodes hold only character pointers, so each text is copied into the header, which must live
    // as long as the tree. The stored strings must not move either.
    const char *keep(const std::string &text) {
        header_.texts.push_back(text);
        return header_.texts.back().c_str();
    }

    // The kind-3 node of an index: the chain below it holds one node per
    // smaller index, shared by every key of the tree.
    InterfileNode *array_node(uint32_t index) {
        // On an empty chain index 3 makes the nodes 1, 2 and 3, linked 3 to 2 to 1 through
        // `array`. A later index 2 makes nothing and returns chain[1].
        auto &chain = header_.array_chain;
        while (chain.size() < index) {
            InterfileNode *node = new_node(INTERFILE_NODE_ARRAY);
            node->index = uint32_t(chain.size() + 1);
            node->array = chain.empty() ? nullptr : chain.back();
            chain.push_back(node);
        }
        return chain[index - 1];
    }

    // Every level is made for a node without children, so its last child
    // is known without a walk.
    struct Level {
        InterfileNode *node = nullptr;  // where lines go
        InterfileNode *last = nullptr;  // its last child
    };

    // The level is passed by reference: with a copy the new `last` would be lost, and the next
    // line would overwrite the link to this one.
    static void append_to(Level &level, InterfileNode *node) {
        if (level.last) level.last->next = node;
        else level.node->child = node;
        level.last = node;
    }

    // Starts a branch of a selecting line with the value it serves.
    Level open_branch(Level &select, const char *value) {
        // Earlier branches stay linked below the selecting line as siblings. Only the Level in
        // which the caller stores the result moves on.
        InterfileNode *branch = new_node(INTERFILE_NODE_BRANCH);
        branch->value = value;
        append_to(select, branch);
        return Level{branch, nullptr};
    }

    // Four levels say where a line goes: the top selecting line with its open branch, and the
    // nested one with its own. A level whose node is null is not open.
    void place(InterfileNode *node, const KeyDefinition *definition) {
        const KeyRole role = definition ? definition->role : KeyRole::key;
        switch (role) {
        case KeyRole::select:
            if (definition->branch == "-") {
                // A second "type of data" starts over at the top.
                top_ = {}, top_branch_ = {}, nested_ = {}, nested_branch_ = {};
                append_to(root_level_, node);
                // The lines that follow go into a branch, not directly below the selecting line.
                // The first branch carries the value of that line.
                top_ = Level{node, nullptr};
                top_branch_ = open_branch(top_, node->value);
            } else {
                nested_ = {}, nested_branch_ = {};
                // Using outer() makes a second nested selecting line a sibling of the first, not
                // its child.
                append_to(outer(), node);
                nested_ = Level{node, nullptr};
                nested_branch_ = open_branch(nested_, node->value);
            }
            return;
        case KeyRole::study:
            // A study line ends the nested selection. With branch A open, a study line defined for
            // B first starts branch B under the same selecting line, and a further B line stays in
            // it. Without a selecting line it goes to the root.
            nested_ = {}, nested_branch_ = {};
            if (top_.node && !same_word(top_branch_.node->value, definition->branch))
                top_branch_ = open_branch(top_, keep(definition->branch));
            append_to(outer(), node);
            return;
        case KeyRole::status:
            // The same switch one level down: a status line defined for another value opens a new
            // nested branch. Outside a nested selection no branch is made.
            if (nested_.node && !same_word(nested_branch_.node->value, definition->branch))
                nested_branch_ = open_branch(nested_, keep(definition->branch));
            append_to(current(), node);
            return;
        case KeyRole::end:
            // All levels are closed first, so the end line sits directly below the root.
            top_ = {}, top_branch_ = {}, nested_ = {}, nested_branch_ = {};
            append_to(root_level_, node);
            return;
        default:
            append_to(current(), node);
            return;
        }
    }

    // Both helpers return references, so that append_to updates the stored level itself.
    Level &outer() { return top_branch_.node ? top_branch_ : root_level_; }
    Level &current() { return nested_branch_.node ? nested_branch_ : outer(); }

    VelmorInterfileHeader &header_;
    InterfileNode *root_ = nullptr;
    Level root_level_{};
    Level top_{}, top_branch_{}, nested_{}, nested_branch_{};

public:
    // Without this call root_level_ has no node, and the first append_to would follow a null
    // pointer.
    void start() { root_level_ = Level{root_, nullptr}; }
};

}  // namespace

// Returns the root of the tree, or null after reporting the reason through interfile_failure. The
// checks run line by line, so the first line that breaks a rule decides the message.
InterfileNode *read_interfile_header(IAppData *iapp, const std::string &path) {
    VelmorInterfileState *state = iapp->state;
    InterfileRecordLink &link = *state->link;
    link.error.clear();
    auto fail = [&](const std::string &text) -> InterfileNode * {
        interfile_failure(link, iapp->log_handle, text);
        return nullptr;
    };
    // TreeBuilder::add follows the keys pointer for each line, so it must be set before parsing
    // starts.
    if (!state->keys) return fail("the Interfile key definitions are not loaded");

    std::string bytes, error;
    bool more = false;
    if (!read_head(path, kMaxHeaderBytes, &bytes, &more, &error)) return fail(error);

    // Until release() below, this pointer owns all nodes and texts, so an early return frees the
    // partly built tree.
    auto header = std::make_unique<VelmorInterfileHeader>();
    header->keys = state->keys;
    header->link = state->link;
    header->log = iapp->log_handle;
    header->path = path;
    TreeBuilder builder(*header);
    builder.start();

    bool first_key = true, ended = false;
    int line_number = 0;
    size_t position = 0;
    while (position < bytes.size() && !ended) {
        size_t end = bytes.find('\n', position);
        const bool last_piece = end == std::string::npos;
        if (last_piece) end = bytes.size();
        std::string line = bytes.substr(position, end - position);
        position = end + 1;
        ++line_number;
        // Lines may end in CR LF; the CR goes before the other checks.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only lines up to the end line are tested, so binary image data behind it does no harm.
        if (line.find('\0') != std::string::npos)
            return fail(path + ": line " + std::to_string(line_number) +
                        " holds a NUL byte: this is no Interfile header");
        const std::string text = trim_blanks(line);
        // Blank and comment lines are skipped after being counted, so the numbers in messages
        // match the file.
        if (text.empty() || text[0] == ';') continue;
        // The first ":=" splits the line, so a value may itself contain ":=".
        const size_t assign = text.find(":=");
        if (assign == std::string::npos) {
            if (first_key) return fail(path + ": no Interfile header (it does not begin with \"INTERFILE :=\")");
            // Once the INTERFILE line has been seen, a line without ":=" costs only a warning;
            // before it, the file is refused.
            log_message(iapp->log_handle,
                        (path + ": line " + std::to_string(line_number) + " has no \":=\" and is skipped").c_str(),
                        LOG_WARNING);
            continue;
        }
        const std::string key = text.substr(0, assign);
        const std::string value = trim_blanks(text.substr(assign + 2));
        const std::string comparable = comparable_key(key);
        if (first_key && comparable != "interfile")
            return fail(path + ": no Interfile header (its first key is \"" + trim_blanks(key) +
                        "\", not \"INTERFILE\")");
        first_key = false;
        if (!builder.add(line_number, key, comparable, value, &error)) return fail(path + ": " + error);
        if (comparable == "end of interfile") ended = true;
        if (last_piece) break;
    }
    if (first_key) return fail(path + ": no Interfile header (it holds no \"INTERFILE :=\" line)");
    if (!ended)
        return fail(path + (more ? ": no \"END OF INTERFILE\" within the first 1 MiB of the header"
                                 : ": the header ends without \"END OF INTERFILE\""));
    InterfileNode *root = builder.root();
    // From here the header is reachable only through root->header, so whoever takes the root also
    // takes over the header's lifetime.
    header.release();
    return root;
}

// Gives the key and selecting lines in file order. Branch nodes are passed through but not listed,
// since they stand for no line of the file.
std::vector<const InterfileNode *> header_lines(const InterfileNode *tree) {
    std::vector<const InterfileNode *> lines;
    // Trees are at most five levels deep (root, selecting line, branch,
    // nested selecting line, branch): a small explicit stack suffices.
    std::vector<const InterfileNode *> stack;
    if (tree && tree->child) stack.push_back(tree->child);
    while (!stack.empty()) {
        const InterfileNode *node = stack.back();
        stack.pop_back();
        // The sibling is pushed before the child, so the child is popped first: for A, a selecting
        // line S with B in its branch, then C, the result is A, S, B, C.
        if (node->next) stack.push_back(node->next);
        if (node->kind == INTERFILE_NODE_KEY || node->kind == INTERFILE_NODE_SELECT) lines.push_back(node);
        if (node->child) stack.push_back(node->child);
    }
    return lines;
}

}  // namespace velmor
