/*
 * Supplies the texts that RequestDelegator passes as template arguments to its request kinds;
 * being inline arrays, each has one address in the whole program, so a kind is the same type in
 * every source file.
 */
#ifndef OSTREL_PRIVATE_REQUESTNAMES_H
#define OSTREL_PRIVATE_REQUESTNAMES_H

namespace KelmOstrel {
namespace RequestNames {

// Each request kind's name: its operation's name, as GetCurrentOperation reports it.
inline constexpr char OpenConnection[] = "OpenConnection";
// The engine matches this text against its own literal: spelled differently, a completed close
// would leave the channel marked as connected.
inline constexpr char CloseConnection[] = "CloseConnection";
inline constexpr char GetData[] = "GetData";
inline constexpr char PutData[] = "PutData";
inline constexpr char FileNameExists[] = "FileNameExists";
inline constexpr char IsDirectory[] = "IsDirectory";
inline constexpr char GetFileSize[] = "GetFileSize";
inline constexpr char GetTimeStamp[] = "GetTimeStamp";
inline constexpr char Rename[] = "Rename";
inline constexpr char RemoteCopy[] = "RemoteCopy";
inline constexpr char GetCWD[] = "GetCWD";
inline constexpr char ChDir[] = "ChDir";
inline constexpr char MkDir[] = "MkDir";
inline constexpr char ChMod[] = "ChMod";
inline constexpr char CopyPermissions[] = "CopyPermissions";
inline constexpr char GetDirListing[] = "GetDirListing";
inline constexpr char RemoveFile[] = "RemoveFile";
inline constexpr char RemoveDir[] = "RemoveDir";
// RequiresConnection matches this text and the next, which lets both requests in before a
// connection is open.
inline constexpr char SetProperties[] = "SetProperties";
inline constexpr char GetProperties[] = "GetProperties";

} // namespace RequestNames
} // namespace KelmOstrel

#endif
