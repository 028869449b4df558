/*
 * Passes settings reads and writes on to the platform's profile functions and turns a failed write
 * into Japanese text for the user. WriteSetting and WriteSettings both go through
 * writeSettingsUnreported, whose status reportWriteFailure hands as a message to the one installed
 * reporter. A caller that writes on settingsWriteWorker takes the first and last of these steps
 * apart, so that the message is shown on the window's thread. The wording of causes is shared by
 * failed writes and by the message for a refused file.
 */
#include "settings/settings.h"

#include "platform/profile_file.h"
#include "platform/profile_format.h"

namespace {

// Holds the reporter in a function-local static, made on the first call and handed out by
// reference so that setWriteFailureReporter can assign to it. It starts empty.
WriteFailureReporter& writeFailureReporter()
{
    static WriteFailureReporter reporter;
    return reporter;
}

} // namespace

QString ReadSetting(QString section, QString key, QString fileName)
{
    return platform::readProfileString(section, key, QString(), platform::valueBufferSize, fileName);
}

void WriteSetting(QString section, QString key, QString value, QString fileName)
{
    WriteSettings({platform::ProfileValue{section, key, value}}, fileName);
}

void WriteSettings(const QList<platform::ProfileValue>& values, QString fileName)
{
    // The reporter runs inside this call, so with a modal message box the caller goes on only
    // after the user has closed it.
    reportWriteFailure(writeSettingsUnreported(values, fileName));
}

platform::WriteStatus writeSettingsUnreported(const QList<platform::ProfileValue>& values, QString fileName)
{
    return platform::writeProfileStrings(values, fileName);
}

void reportWriteFailure(const platform::WriteStatus& status)
{
    // Calling an empty std::function would throw, hence the test for an installed reporter.
    if (!status.ok() && writeFailureReporter())
        writeFailureReporter()(writeFailureMessage(status));
}

platform::SerialWorker& settingsWriteWorker()
{
    // As a static, the worker would be destroyed by the exit handlers; endProcess leaves those out
    // by ending with std::_Exit.
    static platform::SerialWorker writer(QStringLiteral("settings writer"));
    return writer;
}

QString writeFailureMessage()
{
    return QStringLiteral("INIファイルが書き込めません");
}

namespace {

// An extended attribute of a file as a message names it.
QString attributeText(const QString& name)
{
    if (name == QLatin1String("system.posix_acl_access"))
        return QStringLiteral("アクセス制御リスト（ACL）");
    // The blank at the end parts the attribute's name from the particle that follows it in the
    // AttributeNotKept sentence.
    return QStringLiteral("拡張属性 %1 ").arg(name);
}

// What went wrong, in Japanese, for a message's second line.
QString causeText(const platform::WriteStatus& status)
{
    using platform::WriteFailure;
    QString cause;
    // Cases that break get the status's detail appended in full-width brackets after the switch.
    // Cases that return have already worked the detail into their sentence or need none, and would
    // otherwise show it twice.
    switch (status.failure) {
    case WriteFailure::None:
        return {};
    case WriteFailure::FolderNotCreated:
        cause = QStringLiteral("設定フォルダが作成できません。");
        break;
    case WriteFailure::ReadOnly:
        cause = QStringLiteral("ファイルが読み取り専用です。");
        break;
    case WriteFailure::Unreadable:
        cause = QStringLiteral("ファイルが読み込めません。");
        break;
    case WriteFailure::NotRegularFile:
        cause = QStringLiteral("通常のファイルではありません。");
        break;
    case WriteFailure::FileTooLarge:
        cause = QStringLiteral("ファイルが大きすぎます。");
        break;
    case WriteFailure::UnsafeOwnership:
        cause = QStringLiteral("ファイルまたはフォルダが他のユーザーのものか、他のユーザーが書き込めます。");
        break;
    case WriteFailure::LockUnavailable:
        cause = QStringLiteral("ファイルを他のプログラムが使用中です。");
        break;
    case WriteFailure::DiskFull:
        cause = QStringLiteral("ディスクがいっぱいです。");
        break;
    case WriteFailure::WriteError:
        cause = QStringLiteral("ディスクへの書き込みに失敗しました。");
        break;
    case WriteFailure::LineBreak:
        cause = QStringLiteral("値に改行が含まれています。");
        break;
    case WriteFailure::InvalidName:
        cause = QStringLiteral("セクション名またはキー名が正しくありません。");
        break;
    case WriteFailure::Unrepresentable:
        // U+FFFD stands for bytes that were no text, such as a file name that is not UTF-8.
        if (status.detail == QString(QChar::ReplacementCharacter))
            return QStringLiteral("値に文字として読めないバイトが含まれています。");
        if (!status.detail.isEmpty())
            return QStringLiteral("「%1」はファイルの文字コードで表せません。").arg(status.detail);
        cause = QStringLiteral("ファイルの文字コードで表せない文字が含まれています。");
        break;
    case WriteFailure::EncodingLost:
        cause = QStringLiteral("この変更でファイルの残りがUTF-8として読まれ、Shift-JISの文字が別の文字になります。");
        break;
    case WriteFailure::TooLong:
        // Here the detail is a length: "300" gives （300バイト）.
        return QStringLiteral("値が255バイトを超えています（%1バイト）。").arg(status.detail);
    case WriteFailure::AttributeNotKept:
        cause =
            QStringLiteral("新しいファイルに%1を付けられず、保存すると失われます。").arg(attributeText(status.subject));
        break;
    case WriteFailure::OwnerNotKept:
        cause = QStringLiteral("新しいファイルに元のファイルのグループとアクセス権を付けられません。");
        break;
    case WriteFailure::HardLinked:
        return QStringLiteral("ファイルには別の名前（ハードリンク）が%1個あり、保存するとそれらに古い内容が残ります。"
                              "シンボリックリンクにしてください。")
            .arg(status.detail);
    }
    // The system's own error text, where the failure brought one.
    if (!status.detail.isEmpty())
        cause += QStringLiteral("（%1）").arg(status.detail);
    return cause;
}

} // namespace

QString writeFailureMessage(const platform::WriteStatus& status)
{
    if (status.ok())
        return {};
    return writeFailureMessage() + QLatin1Char('\n') + causeText(status);
}

QString settingsRefusalMessage()
{
    const std::optional<platform::RefusedFile> refused = platform::lastRefusedFile();
    if (!refused)
        return {};
    // The path is filled in before the cause is joined on, so a "%1" within the cause text stays
    // as it is.
    return QStringLiteral("設定ファイル %1 は読み込めません。\n").arg(refused->path) + causeText(refused->cause)
         + QStringLiteral("\nカタログは空で始まります。");
}

void setWriteFailureReporter(WriteFailureReporter reporter)
{
    // Replaces any earlier reporter; an empty one makes failures silent again.
    writeFailureReporter() = std::move(reporter);
}
