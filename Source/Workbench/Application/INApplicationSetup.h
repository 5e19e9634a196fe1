// The process-wide state prepared once at start-up, before any window or database opens, in this order:
// the two named value transformers, the token groups, the registration domain of the user defaults,
// the launch-time fixes of user defaults, the layout classes archived under their old names, the
// importer of the shipped layouts into new databases, the sync engine, the e-mail senders and the store
// and layout migrations for every database opened, and the console logger. Main thread only.
#pragma once

class UserDefaults;

namespace INApplicationSetup {

// `defaults`: the user defaults whose registration domain is filled and whose stored values are fixed.
void initialize(UserDefaults &defaults);
// The console logger of the logging facade (the one log destination of the application).
void installConsoleLogger();

} // namespace INApplicationSetup
