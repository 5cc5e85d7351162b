// anigif-saver: the full-screen saver. Every start is the same: the command line is not
// read, and the whole design travels inside the program. Where it draws comes from the
// desktop it runs on (see OpenSaverDisplay).
#include "host/Form2.h"
#include "host/linux/saver_run.h"

// The form on the primary monitor, black over the others, as on Windows.
int main(int /*argc*/, char** /*argv*/) {
    hs::RecordTerminationSignals();
    const hs::TerminationDeadline deadline(saver::kOrderlyEnd);
    return saver::RunLinuxSaver("anigif-saver", saver::MonitorMode::Primary, Form2::PrepareLabelFaces(),
                                [](hs::Application& app, const saver::MonitorPlan&) { return app.Load<Form2>(); });
}
