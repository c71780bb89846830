// Writes the default codec map (velmor/data/defcodec.map) from the table of
// transfer syntaxes to the standard output:
//   write_default_codec_map > velmor/data/defcodec.map
// A test checks that the committed file is what this writes.
#include <cstdio>

#include "transfer_syntax.h"

int main() {
    std::fputs(
        "# Default codec map: transfer-syntax UID, codec name, library, description.\n"
        "# The library is \"builtin\" for a codec of the core library, else the name of\n"
        "# a codec plug-in (found as lib<name>.so in VELMOR_USER_CODEC_PATH or in the\n"
        "# plug-in directory). A '#' in the first column starts a comment; the first\n"
        "# line with fewer than four words ends the map. Entries of this file win over\n"
        "# those of a user's \"usrcodec.map\". Written by write_default_codec_map from\n"
        "# the core's table of transfer syntaxes (velmor/src/transfer_syntax.cpp).\n",
        stdout);
    std::size_t count = 0;
    const velmor::TransferSyntax *syntaxes = velmor::transfer_syntaxes(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const velmor::TransferSyntax &syntax = syntaxes[i];
        if (!syntax.in_codec_map) continue;
        std::printf("%s\t%s\t%s\t%s\n", syntax.uid, syntax.codec, syntax.library, syntax.name);
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
