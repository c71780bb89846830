#include "acr_session.h"

#include "command_state.h"

namespace scrivel {

AcrSession &acr_session() {
    static AcrSession session;
    return session;
}

void close_acr_session() {
    AcrSession &session = acr_session();
    acr_def_free();
    if (session.object) acr_object_free(&session.object);
    session.object = nullptr;
    session.remembered_file.clear();
}

void release_acr_state() { close_acr_session(); }

}  // namespace scrivel
