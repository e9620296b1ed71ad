/*
 * Looks up each TextId in a fixed table of Chinese and English strings and returns the string for
 * the process-wide current language. That language is taken from the locale during static
 * initialisation and changes only through SetLanguage.
 */
#include "host_texts.h"

#include <QLocale>
#include <array>
#include <utility>

namespace qm::host {
namespace {

// Set before main runs, from whatever the default QLocale is at that point. Every later Text call
// reads it, so SetLanguage affects only texts fetched afterwards.
Language current = LocaleLanguage();

struct Entry {
  TextId id;
  const char* chinese;
  const char* english;
};

// Searched linearly, so entries need not follow the enum order. An id with no entry yields an
// empty QString. Placeholders such as %1 and %2 stay in the text for the caller's QString::arg.
constexpr Entry kTexts[] = {
    {TextId::AppTitle, "邮件主机", "Mail Host"},
    {TextId::FolderContacts, "联系人", "Contacts"},
    {TextId::FolderCalendar, "日历", "Calendar"},
    {TextId::FolderTasks, "任务", "Tasks"},
    {TextId::FolderOutbox, "发件箱", "Outbox"},
    {TextId::MenuFile, "文件(&F)", "&File"},
    {TextId::MenuNew, "新建(&N)", "&New"},
    {TextId::MenuOpen, "打开(&O)", "&Open"},
    {TextId::MenuDelete, "删除(&D)", "&Delete"},
    {TextId::MenuRefresh, "刷新(&R)", "&Refresh"},
    {TextId::MenuExit, "退出(&X)", "E&xit"},
    {TextId::ItemsCount, "%1 项", "%1 items"},
    {TextId::ItemCountOne, "1 项", "1 item"},
    {TextId::ConfirmDelete, "确实要删除“%1”吗?", "Delete \"%1\"?"},
    {TextId::ConfirmDeleteCaption, "删除", "Delete"},
    {TextId::FormSave, "保存并关闭", "Save and Close"},
    {TextId::FormCancel, "取消", "Cancel"},
    {TextId::FormClose, "关闭", "Close"},
    {TextId::FormReadOnly, "此邮件只能查看。", "This mail can only be viewed."},
    {TextId::NewContactTitle, "新联系人", "New Contact"},
    {TextId::NewAppointmentTitle, "新约会", "New Appointment"},
    {TextId::NewTaskTitle, "新任务", "New Task"},
    {TextId::Untitled, "(无标题)", "(untitled)"},
    {TextId::AddinFailedCaption, "加载项", "Add-ins"},
    {TextId::AddinNoProgId, "加载项“%1”未注册(找不到其 CLSID)。", "The add-in \"%1\" is not registered (no CLSID found)."},
    {TextId::AddinNoClass, "加载项“%1”的类“%2”未注册。", "The class \"%2\" of the add-in \"%1\" is not registered."},
    {TextId::AddinNoModule, "加载项“%1”的类 %2 没有模块路径。", "The class %2 of the add-in \"%1\" names no module."},
    {TextId::AddinLoadFailed, "无法加载加载项“%1”的模块“%2”:%3", "The module \"%2\" of the add-in \"%1\" could not be loaded: %3"},
    {TextId::AddinNoExport, "加载项“%1”的模块“%2”不是 COM 服务器(缺少 DllGetClassObject)。", "The module \"%2\" of the add-in \"%1\" is not a COM server (no DllGetClassObject)."},
    {TextId::AddinNoFactory, "加载项“%1”没有提供类工厂(错误 %2)。", "The add-in \"%1\" offers no class factory (error %2)."},
    {TextId::AddinCreateFailed, "无法创建加载项“%1”(错误 %2)。", "The add-in \"%1\" could not be created (error %2)."},
    {TextId::AddinNoExtensibility, "加载项“%1”不是邮件客户端加载项。", "The add-in \"%1\" is not a mail-client add-in."},
    {TextId::AddinConnectFailed, "加载项“%1”连接失败(错误 %2)。", "The add-in \"%1\" failed to connect (error %2)."},
    {TextId::AddinConnectThrew, "加载项“%1”连接时出错:%2", "The add-in \"%1\" failed while connecting: %2"},
    {TextId::AddinDisabledNote, "此加载项已被禁用。", "The add-in has been disabled."},
    {TextId::SaveFailed, "无法保存:%1", "Could not save: %1"},
    {TextId::ProfileFailed, "无法打开邮件配置文件“%1”:%2", "The mail profile \"%1\" could not be opened: %2"},
};

}  // namespace

Language LocaleLanguage() {
  // Only the Chinese locale language counts; every other language, including the C locale, maps to
  // English.
  return QLocale().language() == QLocale::Chinese ? Language::Chinese : Language::English;
}

void SetLanguage(Language language) { current = language; }

Language CurrentLanguage() { return current; }

// Returns the first entry whose id matches, decoded as UTF-8, so a later duplicate entry for the
// same id would never be reached.
QString Text(TextId id) {
  for (const Entry& entry : kTexts) {
    if (entry.id == id) return QString::fromUtf8(current == Language::Chinese ? entry.chinese : entry.english);
  }
  return {};
}

}  // namespace qm::host
