// VISA resource manager over the simulated bench: the bench's modules are
// the resources; attributes come from the records the modules were built from.
#include "platform/visa/visa.h"
#include "platform/visa/visa_sim.h"

#include "platform/zorvex/zorvex_sim.h"

#include <map>
#include <regex>
#include <string>
#include <strings.h>
#include <vector>
#include <cstring>

namespace {

// Tags what an id names, so Find can refuse an id of the wrong kind, and viOpen, viGetAttribute
// and viFindNext answer VI_ERROR_INV_OBJECT for it.
enum class Kind { Manager, FindList, Resource };

// One record serves all three kinds; the fields a kind does not use keep their defaults. A
// manager's own `manager` stays 0, and no id is 0, so closing one manager never removes another.
struct Object {
    Kind kind = Kind::Manager;
    ViSession manager = 0;              // owner of a find list or resource session
    std::vector<std::string> matches;   // find list
    // Starts at 1 because viFindRsrc already handed out matches[0].
    size_t next = 1;                    // find list: index of the next descriptor
    // Counts every call on this list, including calls past the end, and is the key into
    // findNextFaults.
    int calls = 0;                      // find list: viFindNext calls so far
    int module = -1;                    // resource session: bench module
};

struct State {
    std::map<ViObject, Object> objects;
    // Ids only grow and are never handed out again, so a closed id stays unknown to Find.
    ViObject nextId = 0x2001;
    // Keyed through Lower so that the lookup ignores case, as the strcasecmp comparison in viOpen
    // does.
    std::map<std::string, ViStatus> openFaults;  // by lower-case descriptor
    std::map<int, ViStatus> findNextFaults;
    bool available = true;
    int sessionsClosedByManager = 0;
};

State &S()
{
    static State s;
    return s;
}

std::string Lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Turns a VISA search expression into an ECMAScript regular expression.
bool Translate(const char *expr, std::string &out)
{
    // Example: "VXI?*::INSTR" becomes "VXI.*::INSTR". '*' and '+' pass through as regex
    // quantifiers, so a leading '*' fails only when std::regex compiles it.
    out.clear();
    for (const char *p = expr; *p; ++p) {
        char c = *p;
        switch (c) {
        case '?': out += '.'; break;
        case '*': case '+': case '(': case ')': case '|': out += c; break;
        case '\\':
            // A backslash with nothing after it is malformed.
            if (!p[1]) return false;
            ++p;
            out += '\\';
            out += *p;
            break;
        case '[': {
            out += '[';
            ++p;
            if (*p == '^') { out += '^'; ++p; }
            bool closed = false;
            for (; *p; ++p) {
                if (*p == ']') { closed = true; break; }
                // Inside a set only '\' and '[' are escaped; the first ']' closes the set, and a
                // set with no ']' is malformed.
                if (*p == '\\' || *p == '[') out += '\\';
                out += *p;
            }
            if (!closed) return false;
            out += ']';
            break;
        }
        default:
            // Regex metacharacters that the VISA language does not use are escaped, so they match
            // literally.
            if (std::strchr(".^${}]", c)) out += '\\';
            out += c;
        }
    }
    return true;
}

int Match(const char *expression, const char *descriptor)
{
    std::string re;
    // Returns -1 for a null expression, a failed translation, or a pattern std::regex rejects.
    // Otherwise it returns 1 or 0 for a case-blind match of the whole descriptor.
    if (!expression || !Translate(expression, re)) return -1;
    try {
        std::regex r(re, std::regex::ECMAScript | std::regex::icase);
        return std::regex_match(descriptor, r) ? 1 : 0;
    } catch (const std::regex_error &) {
        return -1;
    }
}

ViObject NewObject(Object o)
{
    State &s = S();
    ViObject id = s.nextId++;
    s.objects[id] = std::move(o);
    return id;
}

Object *Find(ViObject id, Kind kind)
{
    auto it = S().objects.find(id);
    if (it == S().objects.end() || it->second.kind != kind) return nullptr;
    return &it->second;
}

std::string Descriptor(int module)
{
    // Starts empty so the string is terminated even if the call writes nothing into it.
    ViChar d[256] = "";
    zorvex_sim_module_info(module, nullptr, d);
    return d;
}

void CopyDescriptor(ViChar *dst, const std::string &s)
{
    if (!dst) return;
    // Longer descriptors are cut to 255 characters plus the terminator.
    size_t n = std::min<size_t>(s.size(), VI_FIND_BUFLEN - 1);
    std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

}  // namespace

extern "C" {

ViStatus viOpenDefaultRM(ViSession *rm)
{
    if (!rm) return VI_ERROR_USER_BUF;
    *rm = 0;
    // While unavailable, *rm stays 0 and no object is made.
    if (!S().available) return VI_ERROR_SYSTEM;
    *rm = NewObject(Object{});
    return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession rm, ViConstString expression, ViFindList *list, ViUInt32 *count,
                    ViChar firstDescriptor[VI_FIND_BUFLEN])
{
    if (!Find(rm, Kind::Manager)) return VI_ERROR_INV_OBJECT;
    if (!list || !count) return VI_ERROR_USER_BUF;
    *list = 0;
    *count = 0;
    Object f;
    f.kind = Kind::FindList;
    f.manager = rm;
    int n = zorvex_sim_module_count();
    for (int k = 0; k < n; ++k) {
        std::string d = Descriptor(k);
        int m = Match(expression, d.c_str());
        // A malformed expression ends the call before any find list exists; *list and *count stay
        // 0.
        if (m < 0) return VI_ERROR_INV_EXPR;
        if (m) f.matches.push_back(d);
    }
    *count = static_cast<ViUInt32>(f.matches.size());
    // No match gives an empty first descriptor but still a find list the caller must close.
    CopyDescriptor(firstDescriptor, f.matches.empty() ? std::string() : f.matches[0]);
    *list = NewObject(std::move(f));
    return VI_SUCCESS;
}

ViStatus viFindNext(ViFindList list, ViChar descriptor[VI_FIND_BUFLEN])
{
    Object *f = Find(list, Kind::FindList);
    if (!f) return VI_ERROR_INV_OBJECT;
    // The counter rises before the fault check, so a fault injected for call N hits the Nth call
    // on every list.
    int call = ++f->calls;
    auto fault = S().findNextFaults.find(call);
    if (fault != S().findNextFaults.end()) return fault->second;
    if (f->next >= f->matches.size()) return VI_ERROR_RSRC_NFOUND;
    CopyDescriptor(descriptor, f->matches[f->next++]);
    return VI_SUCCESS;
}

ViStatus viOpen(ViSession rm, ViConstRsrc descriptor, ViAccessMode mode, ViUInt32 timeout, ViSession *vi)
{
    (void)timeout;
    if (!Find(rm, Kind::Manager)) return VI_ERROR_INV_OBJECT;
    if (!vi) return VI_ERROR_USER_BUF;
    *vi = 0;
    // A null descriptor is reported before the access mode is checked.
    if (!descriptor) return VI_ERROR_RSRC_NFOUND;
    if (mode != 0) return VI_ERROR_INV_ACC_MODE;
    int module = -1;
    int n = zorvex_sim_module_count();
    for (int k = 0; k < n && module < 0; ++k)
        if (strcasecmp(Descriptor(k).c_str(), descriptor) == 0) module = k;
    if (module < 0) return VI_ERROR_RSRC_NFOUND;
    ViStatus status = VI_SUCCESS;
    auto fault = S().openFaults.find(Lower(descriptor));
    if (fault != S().openFaults.end()) status = fault->second;
    // A negative injected status opens nothing. A positive one opens the session and is returned
    // as the warning.
    if (status < 0) return status;
    Object r;
    r.kind = Kind::Resource;
    r.manager = rm;
    r.module = module;
    *vi = NewObject(std::move(r));
    return status;
}

ViStatus viGetAttribute(ViObject vi, ViAttr attribute, void *value)
{
    Object *r = Find(vi, Kind::Resource);
    if (!r) return VI_ERROR_INV_OBJECT;
    if (!value) return VI_ERROR_USER_BUF;
    ZorvexSimModuleSpec spec{};
    if (zorvex_sim_module_info(r->module, &spec, nullptr) != 0) return VI_ERROR_RSRC_NFOUND;
    // Every supported attribute is written as two bytes, so `value` must point to at least a
    // ViUInt16.
    ViUInt16 v;
    switch (attribute) {
    case VI_ATTR_MANF_ID: v = spec.manfId; break;
    case VI_ATTR_MODEL_CODE: v = spec.modelCode; break;
    case VI_ATTR_MAINFRAME_LA: v = spec.mainframeLA; break;
    case VI_ATTR_SLOT: v = spec.slot; break;
    case VI_ATTR_VXI_LA: v = spec.logicalAddress; break;
    default: return VI_ERROR_NSUP_ATTR;
    }
    std::memcpy(value, &v, sizeof v);
    return VI_SUCCESS;
}

ViStatus viClose(ViObject object)
{
    State &s = S();
    auto it = s.objects.find(object);
    if (it == s.objects.end()) return VI_ERROR_INV_OBJECT;
    // Closing a manager erases every object it owns, counting the resource sessions among them.
    // Erase returns the next iterator, so the walk stays valid.
    if (it->second.kind == Kind::Manager)
        for (auto c = s.objects.begin(); c != s.objects.end();) {
            if (c->second.manager != object) {
                ++c;
                continue;
            }
            if (c->second.kind == Kind::Resource) ++s.sessionsClosedByManager;
            c = s.objects.erase(c);
        }
    // The manager itself was skipped in the walk, because its own `manager` is 0.
    s.objects.erase(object);
    return VI_SUCCESS;
}

void VisaSimInjectOpen(const char *descriptor, ViStatus status)
{
    // A null descriptor is ignored. A later injection for the same descriptor, in any case,
    // replaces the earlier one.
    if (descriptor) S().openFaults[Lower(descriptor)] = status;
}

void VisaSimInjectFindNext(int callNumber, ViStatus status) { S().findNextFaults[callNumber] = status; }

void VisaSimSetAvailable(int on) { S().available = on != 0; }

// Open objects are left as they are; only faults, availability and the counter reset.
void VisaSimClearFaults(void)
{
    S().openFaults.clear();
    S().findNextFaults.clear();
    S().available = true;
    S().sessionsClosedByManager = 0;
}

int VisaSimSessionsClosedByManager(void) { return S().sessionsClosedByManager; }

// Counts managers, find lists and resource sessions alike.
int VisaSimOpenObjects(void) { return static_cast<int>(S().objects.size()); }

int VisaSimOpenSessions(void)
{
    int n = 0;
    for (auto &[id, o] : S().objects)
        if (o.kind == Kind::Resource) ++n;
    return n;
}

int VisaSimMatch(const char *expression, const char *descriptor)
{
    // A null descriptor is treated like a malformed expression.
    return descriptor ? Match(expression, descriptor) : -1;
}

}  // extern "C"
