// A user control that records every call its container makes, for the hosting tests.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "host_services/forms/user_control.h"

namespace hstest {

// Lifecycle, paint and mouse callbacks append a line to calls, so a test can compare their order
// as text. Asynchronous reads go to vectors of their own, which keep the whole property. No lock
// guards the vectors, so reading them while another thread delivers callbacks would be a data
// race.
class ProbeControl : public hs::UserControl {
public:
    std::vector<std::string> calls;
    std::vector<hs::AsyncProperty> progress;
    std::vector<hs::AsyncProperty> completions;
    // One id for each progress or completion callback, in the order they came, so a test can tell
    // which thread delivered them.
    std::vector<std::thread::id> deliveryThreads;
    // Hit everywhere at or right of this x (control units); 0 = everywhere.
    float hitFromX = 0;
    plat::COLORREF paintColor = 0x000000FF;  // red, as COLORREF
    std::function<void(hs::AsyncProperty&)> onProgress;

    void UserControl_Initialize() override { calls.push_back("Initialize"); }
    void UserControl_ReadProperties(hs::PropertyBag& bag) override {
        // A bag without the key logs "ReadProperties -"; one written by this control logs 5, as
        // the case of a key does not matter.
        calls.push_back("ReadProperties " + bag.ReadProperty("probe", hs::Variant::String("-")).ToString());
    }
    void UserControl_WriteProperties(hs::PropertyBag& bag) override {
        bag.WriteProperty("Probe", hs::Variant::Long(5), hs::Variant::Long(0));
    }
    void UserControl_Show() override { calls.push_back("Show"); }
    void UserControl_Hide() override { calls.push_back("Hide"); }
    void UserControl_Resize() override { calls.push_back("Resize"); }
    void UserControl_Terminate() override { calls.push_back("Terminate"); }
    void UserControl_Click() override { calls.push_back("Click"); }
    void UserControl_Paint() override {
        calls.push_back("Paint");
        const plat::HBRUSH brush = plat::CreateSolidBrush(paintColor);
        plat::RECT rc;
        plat::SetRect(&rc, 0, 0, 4, 2);
        plat::FillRect(hDC(), &rc, brush);
        plat::DeleteObject(brush);
    }
    void UserControl_MouseDown(std::int16_t b, std::int16_t, float x, float y) override { Mouse("Down", b, x, y); }
    void UserControl_MouseMove(std::int16_t b, std::int16_t, float x, float y) override { Mouse("Move", b, x, y); }
    void UserControl_MouseUp(std::int16_t b, std::int16_t, float x, float y) override { Mouse("Up", b, x, y); }
    void UserControl_HitTest(float x, float, int& hit) override { hit = x >= hitFromX ? 3 : 0; }
    void UserControl_AsyncReadProgress(hs::AsyncProperty& p) override {
        deliveryThreads.push_back(std::this_thread::get_id());
        // Recorded before the hook runs, so the entry is already there if the hook looks at
        // progress or throws.
        progress.push_back(p);
        if (onProgress) onProgress(p);
    }
    void UserControl_AsyncReadComplete(hs::AsyncProperty& p) override {
        deliveryThreads.push_back(std::this_thread::get_id());
        completions.push_back(p);
    }

    // A read can also end with an error status on its last progress report, so waiting for
    // completions alone could go on for ever.
    bool ReadEnded() const {
        return !completions.empty() ||
               (!progress.empty() && progress.back().StatusCode == hs::vbAsyncStatusCodeError);
    }

private:
    void Mouse(const char* what, int b, float x, float y) {
        // The casts drop the fraction: button 1 pressed at 12.7, 3.2 logs "Down 1 12,3".
        calls.push_back(std::string(what) + " " + std::to_string(b) + " " + std::to_string(static_cast<int>(x)) +
                        "," + std::to_string(static_cast<int>(y)));
    }
};

}  // namespace hstest
