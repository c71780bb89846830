// The library's side of Interfile headers: the IAppData state, the header
// tree a read makes, and how failures are reported.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "interfile_definitions.h"
#include "velmor.h"

namespace velmor {
struct InterfileStudy;

// What a tree and the record it was read through share: the record (null
// once it is released) and the last failure.
struct InterfileRecordLink {
    IAppData *iapp = nullptr;
    std::string error;
};
}  // namespace velmor

struct VelmorInterfileState {
    std::string name;
    std::string version;
    std::shared_ptr<const velmor::KeyDefinitions> keys;
    std::shared_ptr<velmor::InterfileRecordLink> link = std::make_shared<velmor::InterfileRecordLink>();
};

// Owns every node and text of one header tree.
struct VelmorInterfileHeader {
    std::shared_ptr<const velmor::KeyDefinitions> keys;
    std::shared_ptr<velmor::InterfileRecordLink> link;
    LogHandle log = nullptr;
    std::string path;  // the header as named by the caller
    std::deque<InterfileNode> nodes;
    std::deque<std::string> texts;
    std::vector<InterfileNode *> array_chain;  // kind-3 nodes for indexes 1, 2, ...
    std::unique_ptr<velmor::InterfileStudy> study;  // what the check found
    ~VelmorInterfileHeader();
};

namespace velmor {

// Records why a call failed and logs it as an error.
void interfile_failure(InterfileRecordLink &link, LogHandle log, const std::string &text);
inline void interfile_failure(VelmorInterfileHeader &header, const std::string &text) {
    interfile_failure(*header.link, header.log, text);
}

// Reads a header file into a new tree; null with the reason recorded.
InterfileNode *read_interfile_header(IAppData *iapp, const std::string &path);

// The lines of a tree in file order (each node before its children), keys
// and selecting lines only.
std::vector<const InterfileNode *> header_lines(const InterfileNode *tree);

}  // namespace velmor
