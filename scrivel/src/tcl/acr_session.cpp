#include "acr_session.h"

#include "command_state.h"

namespace scrivel {

AcrSession &acr_session() {
    // Never destroyed: the release at exit may run after the destructors of
    // function-local statics made later than its registration.
    static AcrSession *const session = new AcrSession;
    return *session;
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
