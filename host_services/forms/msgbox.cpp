#include "host_services/forms/msgbox.h"

#include <cstdio>

namespace hs {

namespace {

using MsgBoxFn = std::function<void(const std::string&, int, const std::string&)>;

MsgBoxFn& Hook() {
    static MsgBoxFn hook;
    return hook;
}

MsgBoxFn& Backend() {
    static MsgBoxFn backend;
    return backend;
}

}  // namespace

int MsgBox(const std::string& prompt, int buttons, const std::string& title) {
    if (Hook())
        Hook()(prompt, buttons, title);
    else if (Backend())
        Backend()(prompt, buttons, title);
    else
        // stdio, not std::cerr: a source that includes <iostream> sets the standard streams
        // up at the start of every program that links it, used or not.
        std::fprintf(stderr, "%s: %s\n", title.c_str(), prompt.c_str());
    return vbOK;
}

void SetMsgBoxHook(MsgBoxFn hook) { Hook() = std::move(hook); }

void SetMsgBoxBackend(MsgBoxFn backend) { Backend() = std::move(backend); }

}  // namespace hs
