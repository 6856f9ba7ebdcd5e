/*
 * Creates and checks a per-user folder for temporary files on Windows, named kzisp-temp and placed
 * under a base. defaultBase takes that base from LOCALAPPDATA, then TEMP, then the standard
 * library's temp directory. ensure creates a missing folder with a protected DACL that grants full
 * access only to the current user's SID, which is read from the process token. A folder that
 * already exists is left as it is. In both cases verifyPrivateFolder decides: it rejects reparse
 * points and non-folders, and it accepts only a folder whose owner SID matches the current user's.
 */
#include <windows.h>
// windows.h first: the security headers build on it.
#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <memory>

#include "files/path_text.h"
#include "files/private_temp_folder.h"
#include "files/windows_error.h"

namespace kzisp {

namespace {

// The current user's SID as text ("S-1-5-21-..."); empty when the token cannot be read.
std::wstring userSidText() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // The first call only asks for the size and is expected to fail; if the token cannot be
    // queried, size stays 0 and the 1-byte buffer makes the second call fail.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size > 0 ? size : 1]);
    std::wstring out;
    if (GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
            out = text;
            // ConvertSidToStringSidW allocates the text, which is released with LocalFree once it
            // has been copied into out.
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return out;
}

std::string describe(const std::filesystem::path& folder, const char* what, DWORD error) {
    return std::string("Cannot ") + what + " the temporary folder " + utf8Of(folder) + ": " +
           windowsErrorText(error);
}

}  // namespace

PrivateTempFolder::PrivateTempFolder(std::filesystem::path base)
    : folder_(std::move(base) / "kzisp-temp") {}

// Under the user's own local application data, which roams nowhere and no other user reads.
std::filesystem::path PrivateTempFolder::defaultBase() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    // An empty value counts as unset, and the next source is tried.
    if (local != nullptr && local[0] != L'\0') return std::filesystem::path(local);
    const wchar_t* temp = _wgetenv(L"TEMP");
    if (temp != nullptr && temp[0] != L'\0') return std::filesystem::path(temp);
    return std::filesystem::temp_directory_path();
}

bool PrivateTempFolder::ensure(std::string& reason) const {
    // Any failure of GetFileAttributesW leads to the creation attempt, not only a missing path;
    // CreateDirectoryW then reports the actual error.
    if (GetFileAttributesW(folder_.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Only the user, with inheritance to everything inside; the DACL is protected so
        // that nothing is inherited from the parent.
        const std::wstring sid = userSidText();
        if (sid.empty()) {
            reason = describe(folder_, "secure", GetLastError());
            return false;
        }
        // D: is the DACL, and P protects it from inheritance. The single ACE allows (A) full file
        // access (FA) to the user's SID and is inherited by files (OI) and subfolders (CI).
        const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
        SECURITY_ATTRIBUTES security{};
        security.nLength = sizeof security;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                sddl.c_str(), SDDL_REVISION_1, &security.lpSecurityDescriptor, nullptr)) {
            reason = describe(folder_, "secure", GetLastError());
            return false;
        }
        const bool made = CreateDirectoryW(folder_.c_str(), &security);
        // The error is captured before LocalFree runs, because LocalFree could overwrite the last
        // error.
        const DWORD error = made ? 0 : GetLastError();
        LocalFree(security.lpSecurityDescriptor);
        // ERROR_ALREADY_EXISTS covers a folder made by someone else after the attribute check;
        // verification below judges that folder.
        if (!made && error != ERROR_ALREADY_EXISTS) {
            reason = describe(folder_, "create", error);
            return false;
        }
    }
    return verifyPrivateFolder(folder_, reason);
}

bool verifyPrivateFolder(const std::filesystem::path& folder, std::string& reason) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        reason = describe(folder, "examine", GetLastError());
        return false;
    }
    const std::string name = "The temporary folder " + utf8Of(folder);
    // Checked first, so a link or junction is refused before any owner information is read through
    // it.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        reason = name + " is a link or junction; refusing to use it.";
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        reason = name + " is not a folder.";
        return false;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Only the owner is requested. owner points into descriptor, so it is converted to text before
    // descriptor is freed.
    const DWORD got =
        GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor);
    if (got != ERROR_SUCCESS) {
        reason = describe(folder, "examine", got);
        return false;
    }
    wchar_t* ownerText = nullptr;
    const bool named = owner != nullptr && ConvertSidToStringSidW(owner, &ownerText);
    const std::wstring ownerSid = named ? ownerText : L"";
    if (ownerText != nullptr) LocalFree(ownerText);
    LocalFree(descriptor);
    // Compared as SID strings, e.g. "S-1-5-21-…-1001" against the SID read from the process token.
    if (ownerSid != userSidText()) {
        reason = name + " belongs to another user; refusing to use it.";
        return false;
    }
    return true;
}

}  // namespace kzisp
