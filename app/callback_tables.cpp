// The callback tables of every module, registered with the user-interface library
// before the first panel is loaded. One line per module in TELVIK_CALLBACK_TABLES.
#include "app/startup.h"

#include "platform/uil/uil.h"

// X-macro list of modules. Each name X expands below into extern declarations of kXCallbacks and
// kXCallbackCount and into one kTables entry, in this order, which is also the order of
// registration.
#define TELVIK_CALLBACK_TABLES(X) \
    X(Startup)                    \
    X(Mainwin)                    \
    X(Selection)                  \
    X(Menu)                       \
    X(SelfTest)                   \
    X(StripControls)              \
    X(SettingsStrips)             \
    X(Gp)                         \
    X(GpAnalysis)                 \
    X(Fft)                        \
    X(Test)                       \
    X(PulseParams)

#define TELVIK_DECLARE_TABLE(module)                       \
    extern const UilCallbackEntry k##module##Callbacks[]; \
    extern const int k##module##CallbackCount;
TELVIK_CALLBACK_TABLES(TELVIK_DECLARE_TABLE)

namespace {
struct CallbackTable {
    const UilCallbackEntry *entries;
    // The count is read through this pointer at registration time, so each table entry holds only
    // addresses.
    const int *count;
};
#define TELVIK_LIST_TABLE(module) {k##module##Callbacks, &k##module##CallbackCount},
const CallbackTable kTables[] = {TELVIK_CALLBACK_TABLES(TELVIK_LIST_TABLE)};
}  // namespace

int RegisterAllCallbacks(void)
{
    for (const CallbackTable &t : kTables) {
        // The first negative result is returned at once, and tables already registered stay
        // registered.
        int result = UilRegisterCallbacks(t.entries, *t.count);
        if (result < 0)
            return result;
    }
    return 0;
}
