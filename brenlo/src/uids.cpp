#include "uids.h"

namespace brenlo {

void generate_uids(const Target &target) {
    UidStamp stamp{};
    gen_stamp(target.app, target.object, &stamp);
    const struct {
        int kind;
        uint16_t group, element;
    } uids[] = {{1, 0x0020, 0x000D}, {3, 0x0020, 0x000E}, {7, 0x0002, 0x0003}};
    for (const auto &uid : uids) {
        char text[64] = {0};
        genUID(target.app, target.object, uid.kind, text, &stamp);
        add_text(target, uid.group, uid.element, text);
        // The SOP instance UID stands in the meta information and the data set.
        if (uid.kind == 7) add_text(target, 0x0008, 0x0018, text);
    }
}

}  // namespace brenlo
