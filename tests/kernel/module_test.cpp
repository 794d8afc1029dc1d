/*
 * Tests the module registry: a ModuleRegistration declared with TARVEL_EARLY_INIT makes a named
 * set of exports findable through GetModuleHandleA and GetProcAddress, even from ordinary static
 * objects built at start-up. ScopedModuleOverride and ScopedModuleRemoval replace or hide a
 * registration for their own lifetime and restore it when destroyed. The tests check name
 * matching, the last-error codes for unknown names, and that the early handle stays the same
 * throughout.
 */
#include <gtest/gtest.h>

#include "platform/kernel/last_error.h"
#include "platform/kernel/module.h"

namespace {
// Two distinct functions, so their export addresses can be told apart.
LONG_PTR CommandExport() { return 1; }
LONG_PTR OtherExport() { return 2; }

const tarvel::ModuleRegistration kTestLib TARVEL_EARLY_INIT("TESTLIB.DLL",
                                                            {
                                                                {"FtpCommandA", tarvel::ExportAddress(&CommandExport)},
                                                                {"InternetOpenA", tarvel::ExportAddress(&OtherExport)},
                                                            });

// A static object of the ordinary kind already finds the module, as a
// start-up lookup of the program does.
struct StartupLookup {
    // Built during ordinary static initialization; it finds the module only if the early
    // registration was already in place.
    HMODULE module = GetModuleHandleA("TESTLIB.DLL");
    FARPROC command = module ? GetProcAddress(module, "FtpCommandA") : nullptr;
};
const StartupLookup kStartup;
// Taken from the registration object itself and used as the reference for every lookup below.
const HMODULE kEarlyHandle = kTestLib.handle();

TEST(Modules, FoundByNameInAnyCase) {
    ASSERT_NE(kEarlyHandle, nullptr);
    EXPECT_EQ(GetModuleHandleA("testlib.dll"), kEarlyHandle);
    // Module names match in any case, and even without the .dll suffix.
    EXPECT_EQ(GetModuleHandleA("TestLib"), kEarlyHandle);
    EXPECT_EQ(GetProcAddress(kEarlyHandle, "FtpCommandA"), tarvel::ExportAddress(&CommandExport));
    // A null name yields a handle that carries none of the registered exports, as the later test
    // checks.
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}

TEST(Modules, StartupLookupsFindEarlyRegistrations) {
    EXPECT_EQ(kStartup.module, kEarlyHandle);
    EXPECT_EQ(kStartup.command, tarvel::ExportAddress(&CommandExport));
}

TEST(Modules, UnknownNamesFailWithTheLoaderCodes) {
    EXPECT_EQ(GetModuleHandleA("NOSUCH.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // Unlike module names, export names must match exactly.
    EXPECT_EQ(GetProcAddress(kEarlyHandle, "ftpcommanda"), nullptr);  // export names are exact
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(GetModuleHandleA(nullptr), "FtpCommandA"), nullptr);
}

TEST(Modules, OverrideHidesAnExportAndRestoresIt) {
    {
        const tarvel::ModuleExport without[] = {{"InternetOpenA", tarvel::ExportAddress(&OtherExport)}};
        // The override lists only InternetOpenA, so FtpCommandA vanishes while the handle stays
        // the same.
        const tarvel::ScopedModuleOverride override("TESTLIB.DLL", without);
        EXPECT_EQ(GetModuleHandleA("TESTLIB.DLL"), kEarlyHandle);
        EXPECT_EQ(GetProcAddress(kEarlyHandle, "FtpCommandA"), nullptr);
        EXPECT_NE(GetProcAddress(kEarlyHandle, "InternetOpenA"), nullptr);
    }
    // Leaving the scope brings back the original export.
    EXPECT_EQ(GetProcAddress(kEarlyHandle, "FtpCommandA"), tarvel::ExportAddress(&CommandExport));
}

TEST(Modules, RemovalHidesTheModuleAndRestoresIt) {
    {
        const tarvel::ScopedModuleRemoval removal("TESTLIB.DLL");
        EXPECT_EQ(GetModuleHandleA("TESTLIB.DLL"), nullptr);
        EXPECT_EQ(GetProcAddress(kEarlyHandle, "FtpCommandA"), nullptr);
    }
    EXPECT_EQ(GetModuleHandleA("TESTLIB.DLL"), kEarlyHandle);
    EXPECT_EQ(GetProcAddress(kEarlyHandle, "FtpCommandA"), tarvel::ExportAddress(&CommandExport));
}

TEST(Modules, OverrideOfAnAbsentModuleRemovesItAgain) {
    {
        const tarvel::ModuleExport exports[] = {{"X", tarvel::ExportAddress(&OtherExport)}};
        // Overriding a name that was never registered creates it for the scope only, and
        // destruction removes it again.
        const tarvel::ScopedModuleOverride override("LATER.DLL", exports);
        EXPECT_NE(GetModuleHandleA("LATER.DLL"), nullptr);
    }
    EXPECT_EQ(GetModuleHandleA("LATER.DLL"), nullptr);
}
}  // namespace
