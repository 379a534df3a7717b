/*
 * Turns file-error codes into their fixed messages and system error numbers into file-error codes,
 * then wraps either into CSError objects for callers. A failing call's errno goes through
 * ConvertUnixErrorCore, which picks a code by the error's symbolic name and, for a missing file or
 * an unlisted number, by the operation that failed. FileErrorDescription then gives that code's
 * message. CocoaDomainErrorCode goes the other way, from an error object to a platform file-error
 * number.
 */
#include "support/FileErrors.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "support/CSCore.h"

namespace {
// Indexed by the code itself, so the order must match the enum exactly: entry 0 is
// kFileErrorUnknown and entry 17 is kFileErrorCantEncodeItem. A code added to the enum needs its
// message here, at the same place.
constexpr std::array<const char*, kFileErrorLast + 1> kMessages = {
    "Unknown error",
    "The file is too big",
    "The file is being used by another app",
    "The disk is full",
    "A new file already exists, or an old file doesn't exist",
    "The file format is incorrect, or the file has been damaged",
    "An item can't be identified",
    "An internal error occurred",
    "Not enough memory",
    "The file can't be opened",
    "The file can't be found",
    "You don't have permission to access the file or the folder it's in",
    "The file can't be accessed",
    "The file can't be read",
    "Text can't be encoded",
    "The file was created by a newer version of the app than the one you're using",
    "The file can't be written",
    "An item can't be encoded",
};
}  // namespace

QString FileErrorDescription(FileError code) {
  // Codes are unsigned, so this one test covers every out-of-range value; 40, for example, reads
  // as 0, "Unknown error".
  if (code > kFileErrorLast) code = kFileErrorUnknown;
  return QString::fromUtf8(kMessages[code]);
}

FileError ConvertUnixError(int operation) {
  return ConvertUnixErrorCore(operation, errno);
}

FileError ConvertUnixErrorCore(int operation, int errorNumber) {
  // A switch over names, not numbers: the same condition has another number
  // on each system (EAGAIN, ELOOP and ENAMETOOLONG differ, for a start).
  switch (errorNumber) {
    // errno 0 means no error number was recorded, so no specific reason can be given.
    case 0:
      return kFileErrorUnknown;
    case EPERM:
    case EACCES:
    case EROFS:
    case ENOLINK:
      return kFileErrorNoPermission;
    case ENOENT:
      // A missing file means different things by operation: "not found" on a plain open, the
      // existence message on the block reader's open, and "can't read" for a read.
      switch (operation) {
        case kFileOperationOpen:
          return kFileErrorNotFound;
        case kFileOperationReaderOpen:
          return kFileErrorExistence;
        case kFileOperationWrite:
          // A folder on the path is missing: nothing was full.
          return kFileErrorNotFound;
        default:
          return kFileErrorCantRead;
      }
    case EINTR:
    case EBUSY:
    case EAGAIN:
      return kFileErrorBusy;
    case EEXIST:
      return kFileErrorExistence;
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EMULTIHOP:
      return kFileErrorNotFound;
    case EFBIG:
      return kFileErrorTooBig;
    case ENOSPC:
      return kFileErrorDiskFull;
    case ERANGE:
      return kFileErrorCantAccess;
    default:
      // Numbers without a row of their own fall back by operation: EIO while writing gives
      // kFileErrorCantWrite, and EIO while opening gives kFileErrorCantOpen.
      switch (operation) {
        case kFileOperationRead:
          return kFileErrorCantRead;
        case kFileOperationWrite:
          return kFileErrorCantWrite;
        default:
          return kFileErrorCantOpen;
      }
  }
}

CSError ErrorForFileError(FileError code) {
  return ErrorForReason(FileErrorDescription(code), 0);
}

CSError ErrorForReason(const QString& reason, int64_t code) {
  return CSError::withReason(reason, code);
}

// Unlike ErrorForFileError, this keeps the raw errno as the code in the POSIX domain; only the
// message is converted.
CSError ErrorForUnixError(int operation, int errorNumber) {
  return CSError(CSError::kPOSIXDomain, errorNumber,
                 FileErrorDescription(ConvertUnixErrorCore(operation, errorNumber)));
}

int64_t CocoaDomainErrorCode(const CSError* error) {
  if (!error) return 0;
  if (error->domain() == CSError::kPOSIXDomain) {
    switch (error->code()) {
      case EPERM:
        return 513;  // write, no permission
      case ENOENT:
        return 4;  // no such file
      case EACCES:
        return 257;  // read, no permission
      case EEXIST:
        return 516;  // file exists
      case ENODEV:
      case EROFS:
        return 642;  // read-only volume
      case ENOSPC:
        return 640;  // out of space
      default:
        return 0;
    }
  }
  // A platform-domain code of 260 is reported as 4, the value ENOENT maps to above. Other platform
  // codes pass through unchanged, and any other domain gives 0.
  if (error->domain() == CSError::kCocoaDomain) return error->code() == 260 ? 4 : error->code();
  return 0;
}

void LogFailedCall(const char* call, const QString& path, int errorNumber) {
  // strerrorname_np can return null for a number it doesn't know, so "unknown" is logged in its
  // place.
  const char* name = strerrorname_np(errorNumber);
  LogString("%@ failed on \"%@\": errno %d (%@, %@)", call, path, errorNumber, name ? name : "unknown",
            std::strerror(errorNumber));
}
