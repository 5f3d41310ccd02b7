// DllRegisterServer / DllUnregisterServer: the application script, the class
// script and the type library, applied to the per-user hive.
#include <locale.h>

#include <clocale>

#include "QETm2vFile3/Im2vFile3.h"
#include "platform/ModulePath.h"
#include "platform/Registrar.h"
#include "reader/GuardedPlainMember.h"
#include "reader/TypeLibRegistration.h"
#include "reader/TypeLibrary.h"

namespace {

using QETPlatform::KeyMark;
using QETPlatform::ScriptKey;

// Registering and unregistering both use this one table, so the keys named for removal are those
// that were applied. It is built on first use, and the names between percent signs are filled in
// from MakePlaceholders.
const std::vector<ScriptKey>& ApplicationScript() {
    static const std::vector<ScriptKey> script = {
        {"AppID",
         KeyMark::Kept,
         {},
         {
             {"%APPID%", KeyMark::None, {{"", "QETm2vFile3"}}, {}},
             {"QETm2vFile3.DLL", KeyMark::None, {{"AppID", "%APPID%"}}, {}},
         }},
    };
    return script;
}

// The versioned and the version-independent ProgID lead to the same class. Its CLSID is written
// out three times here, twice as a value and once as a key name, and the three must stay equal.
const std::vector<ScriptKey>& ClassScript() {
    static const std::vector<ScriptKey> script = {
        {"QETm2vFile3.m2vFile3.1",
         KeyMark::None,
         {{"", "%FriendlyName%"}},
         {{"CLSID", KeyMark::None, {{"", "{EEECE72A-5034-4128-8F00-B7A536AB03AF}"}}, {}}}},
        {"QETm2vFile3.m2vFile3",
         KeyMark::None,
         {{"", "%FriendlyName%"}},
         {
             {"CLSID", KeyMark::None, {{"", "{EEECE72A-5034-4128-8F00-B7A536AB03AF}"}}, {}},
             {"CurVer", KeyMark::None, {{"", "QETm2vFile3.m2vFile3.1"}}, {}},
         }},
        {"CLSID",
         KeyMark::Kept,
         {},
         {
             {"{EEECE72A-5034-4128-8F00-B7A536AB03AF}",
              KeyMark::ReplacedWhole,
              {{"", "%FriendlyName%"}, {"AppID", "%APPID%"}},
              {
                  {"ProgID", KeyMark::None, {{"", "QETm2vFile3.m2vFile3.1"}}, {}},
                  {"VersionIndependentProgID", KeyMark::None, {{"", "QETm2vFile3.m2vFile3"}}, {}},
                  {"Programmable", KeyMark::ReplacedWhole, {}, {}},
                  {"%MODULETYPE%", KeyMark::None, {{"", "%MODULE%"}, {"ThreadingModel", "apartment"}}, {}},
                  {"TypeLib", KeyMark::None, {{"", "%MODULEGUID%"}}, {}},
              }},
         }},
    };
    return script;
}

// Supplies a value for each percent name the two scripts use, keyed without the percent signs: the
// key "%MODULETYPE%" becomes "InprocServer32". MODULEGUID is the type library's id and goes into
// the class's TypeLib key.
QETPlatform::Placeholders MakePlaceholders(const std::string& modulePath) {
    const std::string libid = qethive::GuidText(QETReader::LibraryInfo().libid);
    return {
        {"FriendlyName", "Cm2vFile3 Object"},
        {"MODULE", modulePath},
        {"MODULETYPE", "InprocServer32"},
        {"APPID", qethive::GuidText(APPID_QETm2vFile3)},
        {"MODULEGUID", libid},
    };
}

// The neutral "C" locale for the calling thread while registration runs, the
// caller's own afterwards.
class NeutralLocaleScope {
public:
    // If newlocale fails, neutral_ is null and the scope does nothing: the work then runs in the
    // caller's own locale.
    NeutralLocaleScope() : neutral_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
        if (neutral_) previous_ = uselocale(neutral_);
    }
    ~NeutralLocaleScope() {
        if (!neutral_) return;
        // The caller's locale is put back first, since a locale must not be freed while the thread
        // still uses it.
        uselocale(previous_);
        freelocale(neutral_);
    }
    // A copy would free the same locale twice.
    NeutralLocaleScope(const NeutralLocaleScope&) = delete;
    NeutralLocaleScope& operator=(const NeutralLocaleScope&) = delete;

private:
    locale_t neutral_;
    locale_t previous_ = static_cast<locale_t>(0);
};

// Looks the path up from the address of a function inside this library, which yields the library's
// own file and not that of the host program.
std::string ThisModule() { return QETPlatform::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)); }

// Opens the hive, runs change, and writes the hive back only if the keys changed.
template <class Change>
HRESULT EditHive(Change change) {
    // Declared before the hive, so it is destroyed after it: opening, changing, writing and
    // closing the hive all happen in the neutral locale.
    NeutralLocaleScope locale;
    QETPlatform::RegistryHive hive;
    HRESULT hr = QETPlatform::RegistryHive::OpenForEdit(qethive::DefaultHivePath(), &hive);
    if (FAILED(hr)) return hr;
    // The snapshot must precede the change, as comparing against it is what decides whether the
    // hive is written.
    const qethive::KeyMap before = hive.Keys();
    hr = change(hive);
    if (hive.Keys() != before) {
        // What was applied before a failure stays, as with the registry.
        HRESULT written = hive.Commit();
        // The result of writing counts only when the change itself succeeded, so an earlier
        // failure is not hidden by a successful write.
        if (SUCCEEDED(hr)) hr = written;
    }
    return hr;
}

}  // namespace

// Applies the application script, then the class script, then the type library, each only if the
// scripts before it succeeded.
HRESULT DllRegisterServer() {
    return QETReader::GuardedPlainMember([] {
        const std::string module = ThisModule();
        // Checked before the hive is opened, because the class entry would otherwise be written
        // with an empty server path.
        if (module.empty()) return E_UNEXPECTED;
        const QETPlatform::Placeholders placeholders = MakePlaceholders(module);
        return EditHive([&](QETPlatform::RegistryHive& hive) {
            HRESULT hr = QETPlatform::ApplyScript(hive, ApplicationScript(), placeholders);
            if (SUCCEEDED(hr)) hr = QETPlatform::ApplyScript(hive, ClassScript(), placeholders);
            if (SUCCEEDED(hr)) QETReader::RegisterTypeLibrary(hive, module);
            return hr;
        });
    });
}

// Undoes the registration with the application script last, and a failure in the class script
// skips what follows. The module path is not tested here: %MODULE% stands only in a value, so the
// key names come out the same without it.
HRESULT DllUnregisterServer() {
    return QETReader::GuardedPlainMember([] {
        const QETPlatform::Placeholders placeholders = MakePlaceholders(ThisModule());
        return EditHive([&](QETPlatform::RegistryHive& hive) {
            HRESULT hr = QETPlatform::RemoveScript(hive, ClassScript(), placeholders);
            if (SUCCEEDED(hr)) QETReader::UnregisterTypeLibrary(hive);
            if (SUCCEEDED(hr)) hr = QETPlatform::RemoveScript(hive, ApplicationScript(), placeholders);
            return hr;
        });
    });
}
