#pragma once

// The installer's own texts and the names of what it installs. Texts are
// UTF-16 for the windows and message boxes; what goes into the registry or a
// file is converted to code page 936 (to_ansi).

#include <string>
#include <string_view>

#include "qm_service_hosts.h"

namespace qm::setup {

inline constexpr std::u16string_view kProductName = u"Qumo 2008";
inline constexpr std::u16string_view kProductEdition = u"Qumo 2008 正式版";
inline constexpr std::u16string_view kInstalledVersion = u"Qumo 2008 正式版 build 2008-03-14";
inline constexpr char kBuildText[] = "build 2008-03-14";

// The service's addresses: its home page, its mobile portal and the
// default synchronisation URL.
inline constexpr char kWebDomain[] = QM_WEB_HOST;
inline constexpr char kHomePage[] = "http://" QM_WEB_HOST "/";
inline constexpr char kPortalPage[] = "http://" QM_WEB_HOST "/wap/";
inline constexpr char kSyncAddress[] = "http://" QM_SYNC_HOST "/sync";

// File names inside the installation folder and the Favorites folder.
inline constexpr char kSetupFile[] = "Setup";
inline constexpr char kAddinFile[] = "qm_sync_ouladin.so";
inline constexpr char kEarlierAddinFile[] = "qumo_ouladin.so";
inline constexpr char kFormFile[] = "qm_sync_form.so";
inline constexpr char kLanguageFile[] = "qm_sync_language.so";
inline constexpr char kHelpFile[] = "qm_sync_help.html";
inline constexpr char kNoteFile[] = "qm_sync_log.txt";
inline constexpr char kUserFolder[] = "User";
inline constexpr char kFavoriteShortcut[] = "qm_sync.url";
inline constexpr char kHomeShortcut[] = "Qumo.url";
inline constexpr char kPortalShortcut[] = "Qumo_Mobile.url";
inline constexpr char kDefaultFolderName[] = "Qumo_Sync";

// The program that stands in for the mail client.
inline constexpr char kMailClient[] = "mailhost";

// Registry keys.
inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QM_Sync_OutlookOffice";
inline constexpr char kEarlierUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QumoOutlookOffice";
inline constexpr char kAddinKey[] = "SOFTWARE\\Microsoft\\Office\\Outlook\\Addins\\Tarsel.Addin";
inline constexpr char kWindowsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
inline constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr char kBrowserKey[] = "Software\\Microsoft\\Internet Explorer\\Main";
inline constexpr char kClassId[] = "{C704648D-6030-47E9-ADBA-1E13B6A784AE}";
inline constexpr char kTypeLibId[] = "{EDDBDEA4-5C07-453F-BE8C-81D738984381}";

// Steps of the worker.
inline constexpr std::u16string_view kStepPrepare = u"正在准备安装...";
inline constexpr std::u16string_view kStepCopySetup = u"正在创建文件.";
inline constexpr std::u16string_view kStepCreateFiles = u"正在创建文件...";
inline constexpr std::u16string_view kStepRegisterAddin = u"正在注册插件...";
inline constexpr std::u16string_view kStepWriteRegistry = u"写入注册表";
inline constexpr std::u16string_view kStepWriteNote = u"正在写入Log...";
inline constexpr std::u16string_view kStepCleanUp = u"正在删除临时文件...";
inline constexpr std::u16string_view kStepUnregister = u"正在御载插件.";
inline constexpr std::u16string_view kStepRegistry1 = u"正在处理注册表信息.";
inline constexpr std::u16string_view kStepRegistry2 = u"正在处理注册表信息..";
inline constexpr std::u16string_view kStepDeleteFiles = u"正在删除文件...";
inline constexpr std::u16string_view kInstallDone = u"程序安装完成!";
inline constexpr std::u16string_view kUninstallDone = u"程序御载完成!感谢您的使用.";

// Messages of the worker.
inline constexpr std::u16string_view kMailClientRunning = u"安装程序发现Outlook正在运行当中,\r\n请退出相关程序再进行重试.";
inline constexpr std::u16string_view kErrorCaption = u"错误";
inline constexpr std::u16string_view kRegistryError = u"open reg error.";
inline constexpr std::u16string_view kRegistryErrorCaption = u"Error";
inline constexpr std::u16string_view kFileWriteError = u"无法写入文件:\r\n";
inline constexpr std::u16string_view kInvalidPath = u"文件路径无效!";

inline constexpr std::u16string_view kInstallNote =
    u"您已经成功安装Qumo客户端，请马上注册免费获得QM号并进行同步，从此不再担心个人信息的丢失。\r\n\r\n"
    u"－ Qumo PIM服务 － 可能是世界上最好的手机同步服务\r\n";

// UTF-16 text as code page 936 bytes, and back; file names (UTF-8 on this
// system) as UTF-16.
std::string to_ansi(std::u16string_view text);
std::u16string from_ansi(std::string_view text);
std::u16string from_utf8(std::string_view text);

}  // namespace qm::setup
