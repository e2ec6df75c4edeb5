// The platform's dialogs and message boxes in their Qt form.
#pragma once

#include "platform/Dialogs.h"
#include "ui/MainSteps.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlequay {

// Names the application and gives its windows the program's icon. Sets no
// display name, which Qt would append to the main window's caption.
void SetUpApplication();

// A file-open filter ("description|pattern|...", patterns separated by ";")
// as Qt's name filters, each ending in its patterns in parentheses.
QStringList NameFilters(const std::string& filter);

// ShowMessage: a modal box with no icon and one OK button.
class QtMessages : public Messages {
public:
    void ShowMessage(const std::string& text) override;
    static std::unique_ptr<QMessageBox> Box(const std::string& text);
};

// The standard exception display: the same box with the error icon.
class QtErrorDisplay : public ErrorDisplay {
public:
    void ShowException(const std::exception& error) override;
    static std::unique_ptr<QMessageBox> Box(const std::exception& error);
};

// The folder browser: Qt's directory dialog, without means to make folders.
class QtFolderBrowser : public FolderBrowser {
public:
    // Gives the folders that the side bar offers after Qt's own; asked each
    // time the browser opens, which is seldom, rather than at start-up.
    using Places = std::function<std::vector<std::string>()>;
    explicit QtFolderBrowser(Places places = {});
    bool SelectDirectory(const std::string& title, std::string& directory) override;
    std::unique_ptr<QFileDialog> Dialog(const std::string& title,
                                        const std::string& directory) const;

private:
    Places places_;
};

// The main window's OpenDialog1.
class QtFileOpenDialog : public FileOpenDialog {
public:
    std::optional<std::string> Execute(const std::string& filter) override;
    // The dialog, offering the path last chosen.
    std::unique_ptr<QFileDialog> Dialog(const std::string& filter) const;
    // The path an accepted dialog gives, remembered for next time.
    std::optional<std::string> Accept(const QFileDialog& dialog);

private:
    QString last_;
};

} // namespace harlequay
