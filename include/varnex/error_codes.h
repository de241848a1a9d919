// Engine error codes and their constant names. The message texts live in
// error_table.cpp, one entry per code.
#pragma once

#include <cstdint>

namespace varnex {

// NOLINTBEGIN(readability-identifier-naming): the constant names are fixed.
inline constexpr uint16_t VARNEX_NONE = 0;
// Codes ascend through the list with gaps between groups, and each is a uint16_t, so a value must
// stay within 0 to 65535. The value is what EVARNEXEngineError::ErrorCode returns and what
// ErrorName maps back to this constant's name. Renumbering a constant therefore changes what
// callers compare against and which error_table.cpp entry the code needs. A code with no constant
// here gets "" from ErrorName.
inline constexpr uint16_t VARNEX_BOF = 8705;
inline constexpr uint16_t VARNEX_EOF = 8706;
inline constexpr uint16_t VARNEX_KEYORRECDELETED = 8708;
inline constexpr uint16_t VARNEX_NOCURRREC = 8709;
inline constexpr uint16_t VARNEX_RECNOTFOUND = 8710;
inline constexpr uint16_t VARNEX_ENDOFBLOB = 8711;
inline constexpr uint16_t VARNEX_HEADERCORRUPT = 8961;
inline constexpr uint16_t VARNEX_FILECORRUPT = 8962;
inline constexpr uint16_t VARNEX_MEMOCORRUPT = 8963;
inline constexpr uint16_t VARNEX_INDEXCORRUPT = 8965;
// READERR and WRITEERR are among the codes whose message gets the operating system's strerror
// reason appended after the error text (errors.h rule 3). A failed write thus reports why the
// system refused it, not only which table was being written.
inline constexpr uint16_t VARNEX_READERR = 9217;
inline constexpr uint16_t VARNEX_WRITEERR = 9218;
inline constexpr uint16_t VARNEX_RECTOOBIG = 9477;
inline constexpr uint16_t VARNEX_TABLEFULL = 9479;
inline constexpr uint16_t VARNEX_DATABASEFULL = 9480;
inline constexpr uint16_t VARNEX_INTERNALLIMIT = 9482;
inline constexpr uint16_t VARNEX_INDEXLIMIT = 9487;
inline constexpr uint16_t VARNEX_FLDLIMIT = 9492;
inline constexpr uint16_t VARNEX_OPENBLOBLIMIT = 9494;
inline constexpr uint16_t VARNEX_BLOBLIMIT = 9498;
inline constexpr uint16_t VARNEX_KEYVIOL = 9729;
inline constexpr uint16_t VARNEX_MINVALERR = 9730;
inline constexpr uint16_t VARNEX_MAXVALERR = 9731;
inline constexpr uint16_t VARNEX_REQDERR = 9732;
inline constexpr uint16_t VARNEX_OUTOFRANGE = 9985;
inline constexpr uint16_t VARNEX_PRIMARYKEYREDEFINE = 9993;
inline constexpr uint16_t VARNEX_INVALIDBLOBOFFSET = 9998;
inline constexpr uint16_t VARNEX_INVALIDFLDTYPE = 10000;
inline constexpr uint16_t VARNEX_INVALIDVCHKSTRUCT = 10006;
inline constexpr uint16_t VARNEX_INDEXNAMEREQUIRED = 10010;
inline constexpr uint16_t VARNEX_INVALIDPASSWORD = 10015;
inline constexpr uint16_t VARNEX_INVALIDINDEXNAME = 10022;
inline constexpr uint16_t VARNEX_INVALIDIDXDESC = 10023;
inline constexpr uint16_t VARNEX_INVALIDKEY = 10026;
inline constexpr uint16_t VARNEX_INDEXEXISTS = 10027;
inline constexpr uint16_t VARNEX_INVALIDBLOBLEN = 10029;
inline constexpr uint16_t VARNEX_INVALIDBLOBHANDLE = 10030;
inline constexpr uint16_t VARNEX_TABLEOPEN = 10031;
inline constexpr uint16_t VARNEX_INVALIDFIELDNAME = 10038;
inline constexpr uint16_t VARNEX_NOSUCHFILTER = 10050;
inline constexpr uint16_t VARNEX_INVALIDFILTER = 10051;
inline constexpr uint16_t VARNEX_LOCKREADLOCK = 10221;
inline constexpr uint16_t VARNEX_LOCKREADUNLOCK = 10222;
inline constexpr uint16_t VARNEX_LOCKWRITELOCK = 10223;
inline constexpr uint16_t VARNEX_LOCKWRITEUNLOCK = 10224;
inline constexpr uint16_t VARNEX_READLOCK = 10225;
inline constexpr uint16_t VARNEX_READUNLOCK = 10226;
inline constexpr uint16_t VARNEX_WRITELOCK = 10227;
inline constexpr uint16_t VARNEX_WRITEUNLOCK = 10228;
inline constexpr uint16_t VARNEX_TRANSLOCK = 10229;
inline constexpr uint16_t VARNEX_TRANSUNLOCK = 10230;
inline constexpr uint16_t VARNEX_LOCKED = 10241;
inline constexpr uint16_t VARNEX_UNLOCKFAILED = 10242;
inline constexpr uint16_t VARNEX_NEEDEXCLACCESS = 10253;
inline constexpr uint16_t VARNEX_RECLOCKFAILED = 10258;
inline constexpr uint16_t VARNEX_NOTSUFFTABLERIGHTS = 10498;
inline constexpr uint16_t VARNEX_NOTABLOB = 10753;
// Alongside any of these codes, EVARNEXEngineError keeps the operating system's own error number
// in OSErrorCode and the socket error in SocketErrorCode. ErrorText takes the system number
// through its optional os_error argument, which defaults to 0 when no system error applies.
inline constexpr uint16_t VARNEX_OSENOENT = 11010;
inline constexpr uint16_t VARNEX_OSEMFILE = 11012;
inline constexpr uint16_t VARNEX_OSEACCES = 11013;
inline constexpr uint16_t VARNEX_OSEBADF = 11014;
inline constexpr uint16_t VARNEX_OSENOMEM = 11016;
inline constexpr uint16_t VARNEX_OSENODEV = 11023;
inline constexpr uint16_t VARNEX_OSENOTSAM = 11025;
// ErrorCodeOf returns this code for every exception that is not an EVARNEXEngineError. A caller
// comparing codes therefore cannot tell a plain std::exception from an engine error raised with
// OSUNKNOWN by the code alone. This code also carries the system's reason text in its message
// (errors.h rule 3).
inline constexpr uint16_t VARNEX_OSUNKNOWN = 11047;
inline constexpr uint16_t VARNEX_REMOTECOMMLOST = 11276;
inline constexpr uint16_t VARNEX_REMOTEENCRYPTREQ = 11277;
inline constexpr uint16_t VARNEX_REMOTEUNKNOWN = 11279;
inline constexpr uint16_t VARNEX_REMOTECONNECT = 11280;
inline constexpr uint16_t VARNEX_REMOTENOLOGIN = 11281;
inline constexpr uint16_t VARNEX_REMOTEMAXCONNECT = 11282;
inline constexpr uint16_t VARNEX_REMOTEADDRESSBLOCK = 11283;
inline constexpr uint16_t VARNEX_REMOTECALLBACK = 11284;
inline constexpr uint16_t VARNEX_REMOTECALLBACKERR = 11285;
inline constexpr uint16_t VARNEX_REMOTEVERSION = 11286;
inline constexpr uint16_t VARNEX_REMOTEINVLOGIN = 11287;
inline constexpr uint16_t VARNEX_REMOTENOTAUTH = 11288;
inline constexpr uint16_t VARNEX_REMOTENOTADMIN = 11289;
inline constexpr uint16_t VARNEX_REMOTEINVUSER = 11290;
inline constexpr uint16_t VARNEX_REMOTENOUSER = 11291;
inline constexpr uint16_t VARNEX_REMOTEDUPUSER = 11292;
inline constexpr uint16_t VARNEX_REMOTEINVDB = 11293;
inline constexpr uint16_t VARNEX_REMOTENODB = 11294;
inline constexpr uint16_t VARNEX_REMOTEDUPDB = 11295;
inline constexpr uint16_t VARNEX_REMOTEINVDBUSER = 11296;
inline constexpr uint16_t VARNEX_REMOTENODBUSER = 11297;
inline constexpr uint16_t VARNEX_REMOTEDUPDBUSER = 11298;
inline constexpr uint16_t VARNEX_REMOTEINVREQUEST = 11308;
inline constexpr uint16_t VARNEX_IMPORTERROR = 11309;
inline constexpr uint16_t VARNEX_EXPORTERROR = 11310;
inline constexpr uint16_t VARNEX_LOADSTREAMERROR = 11312;
inline constexpr uint16_t VARNEX_SAVESTREAMERROR = 11313;
inline constexpr uint16_t VARNEX_TRIGGERERROR = 11314;
inline constexpr uint16_t VARNEX_SQLPARSE = 11949;
inline constexpr uint16_t VARNEX_SQLEXEC = 11950;
inline constexpr uint16_t VARNEX_OLDVERSION = 12035;
inline constexpr uint16_t VARNEX_BADSIGNATURE = 12036;
inline constexpr uint16_t VARNEX_SEARCHCOLREQD = 12292;
inline constexpr uint16_t VARNEX_TABLEEXISTS = 13060;
inline constexpr uint16_t VARNEX_COMPRESS = 15001;
inline constexpr uint16_t VARNEX_UNCOMPRESS = 15002;
inline constexpr uint16_t VARNEX_CANNOTLOADLDDRV = 15878;// NOLINTEND(readability-identifier-naming)

}  // namespace varnex
