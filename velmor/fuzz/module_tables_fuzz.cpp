// The module-table definition file is read from a data directory a user may
// point anywhere (VELMOR_DEF_PATH): any text gives tables or a reason.
#include <cstddef>
#include <cstdint>
#include <string>

#include "module_table_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string reason;
    const auto tables = velmor::parse_module_tables(std::string(reinterpret_cast<const char *>(data), size), reason);
    if (!tables && reason.empty()) __builtin_trap();
    return 0;
}
