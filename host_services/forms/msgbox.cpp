/*
 * The two callbacks live in function-local statics built on first use, so a setter may run even
 * during static initialisation; no lock guards them, so replace one only while no other thread is
 * in MsgBox.
 */
#include "host_services/forms/msgbox.h"

#include <iostream>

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
        std::cerr << title << ": " << prompt << std::endl;
    // The callbacks return void, so no route can change the answer.
    return vbOK;
}

void SetMsgBoxHook(MsgBoxFn hook) { Hook() = std::move(hook); }

void SetMsgBoxBackend(MsgBoxFn backend) { Backend() = std::move(backend); }

}  // namespace hs
