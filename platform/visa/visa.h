// VISA resource manager of the simulated bench.
//
// The program finds its modules through the VISA calls below. This library
// answers them from the bench that libzorvex.so models: every module of the
// bench (the TELVIK modules and any foreign module a test puts on it) is one
// VXI resource "VXI<intf>::<logical address>::INSTR" (or the descriptor the
// bench gives it). Attribute reads return 16-bit values.
//
// Status convention: 0 success, negative error, positive warning.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ViInt32;
typedef uint32_t ViUInt32;
typedef int16_t ViInt16;
typedef uint16_t ViUInt16;
typedef uint16_t ViBoolean;
typedef double ViReal64;
typedef char ViChar;
typedef ViChar *ViString;
typedef const ViChar *ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef void *ViAddr;
typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViObject ViFindList;
typedef ViUInt32 ViAttr;
typedef ViUInt32 ViAccessMode;

#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
#define VI_SUCCESS ((ViStatus)0)

// Size of a descriptor buffer (characters, terminating zero included).
#define VI_FIND_BUFLEN 256

// Attributes the discovery reads (each a ViUInt16; VI_ATTR_MAINFRAME_LA and
// VI_ATTR_SLOT read as 0xFFFF when the bench does not know the value).
#define VI_ATTR_MANF_ID ((ViAttr)0x3FFF00D9u)
#define VI_ATTR_MODEL_CODE ((ViAttr)0x3FFF00DFu)
#define VI_ATTR_MAINFRAME_LA ((ViAttr)0x3FFF0070u)
#define VI_ATTR_SLOT ((ViAttr)0x3FFF00E8u)
// The logical address of the module itself (ViInt16); not used by discovery.
#define VI_ATTR_VXI_LA ((ViAttr)0x3FFF00D5u)

// Status codes of this resource manager.
#define VI_WARN_SESSION_SHARED ((ViStatus)0x3FFE0001)   // opened, but another session holds the resource
#define VI_ERROR_SYSTEM ((ViStatus)0xBFFE0001)          // resource manager not available
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFE0002)      // not a session of this manager
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFE0003)     // no resource matches / descriptor unknown
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFE0004)        // malformed search expression
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFE0005)       // attribute not known
#define VI_ERROR_INV_ACC_MODE ((ViStatus)0xBFFE0006)    // access mode not supported
#define VI_ERROR_RSRC_BUSY ((ViStatus)0xBFFE0007)       // resource cannot be opened now
#define VI_ERROR_USER_BUF ((ViStatus)0xBFFE0008)        // null output pointer

// Opens the default resource manager session.
ViStatus viOpenDefaultRM(ViSession *rm);
// Lists the resources whose descriptors match the expression. The expression
// language: '?' any one character, '*' zero or more of the preceding element,
// '+' one or more, [list] / [^list] character sets, (a|b) alternatives,
// '\' escapes; matching ignores case and covers the whole descriptor.
// Writes the find list, the match count and the first descriptor.
// No match is a success with count 0, an empty descriptor and an (empty)
// find list that the caller closes like any other.
ViStatus viFindRsrc(ViSession rm, ViConstString expression, ViFindList *list, ViUInt32 *count,
                    ViChar firstDescriptor[VI_FIND_BUFLEN]);
// Next descriptor of a find list; VI_ERROR_RSRC_NFOUND after the last one.
ViStatus viFindNext(ViFindList list, ViChar descriptor[VI_FIND_BUFLEN]);
// Opens a session to one resource (access mode 0, timeout in ms ignored).
ViStatus viOpen(ViSession rm, ViConstRsrc descriptor, ViAccessMode mode, ViUInt32 timeout, ViSession *vi);
// Reads one attribute of a resource session into *value (ViUInt16 for the
// attributes above).
ViStatus viGetAttribute(ViObject vi, ViAttr attribute, void *value);
// Closes a resource session, a find list or the resource manager (which
// closes every session and find list opened through it).
ViStatus viClose(ViObject object);

#ifdef __cplusplus
}
#endif
