// The platform's dialogs and message boxes in their Qt form.
#pragma once

#include "platform/Dialogs.h"
#include "ui/MainSteps.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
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

// The window that the program's boxes belong to while it exists: the main
// window names itself here as soon as it is made, and the boxes, made before
// it, ask here each time.
class BoxOwner {
public:
    void Set(QWidget* window) { window_ = window; }
    // Null before the window is made and once it is gone.
    QWidget* Window() const { return window_; }

private:
    QPointer<QWidget> window_;
};

// ShowMessage: a modal box with no icon and one OK button, owned by the
// main window where there is one, and centred on the screen.
class QtMessages : public Messages {
public:
    explicit QtMessages(const BoxOwner* owner = nullptr) : owner_(owner) {}
    void ShowMessage(const std::string& text) override;
    static std::unique_ptr<QMessageBox> Box(const std::string& text, QWidget* owner = nullptr);

private:
    const BoxOwner* owner_;
};

// The standard exception display: the same box with the error icon.
class QtErrorDisplay : public ErrorDisplay {
public:
    explicit QtErrorDisplay(const BoxOwner* owner = nullptr) : owner_(owner) {}
    void ShowException(const std::exception& error) override;
    static std::unique_ptr<QMessageBox> Box(const std::exception& error, QWidget* owner = nullptr);

private:
    const BoxOwner* owner_;
};

// The folder browser: Qt's directory dialog, without means to make folders.
// Its side bar offers, after Qt's own places and each by its label, the
// folders offered to it, then the places given.
class QtFolderBrowser : public FolderBrowser {
public:
    // Gives the places that follow; asked each time the browser opens, which
    // is seldom, rather than at start-up.
    using Places = std::function<std::vector<Place>()>;
    explicit QtFolderBrowser(Places places = {});
    bool SelectDirectory(const std::string& title, std::string& directory) override;
    void OfferFolders(const std::vector<Place>& folders) override;
    std::unique_ptr<QFileDialog> Dialog(const std::string& title,
                                        const std::string& directory) const;

private:
    Places places_;
    std::vector<Place> offered_;
};

// The main window's OpenDialog1. Its side bar offers the folders offered to
// it after Qt's own places, each by its label.
class QtFileOpenDialog : public FileOpenDialog {
public:
    std::optional<std::string> Execute(const std::string& filter) override;
    void OfferFolders(const std::vector<Place>& folders) override;
    // The dialog, offering the path last chosen.
    std::unique_ptr<QFileDialog> Dialog(const std::string& filter) const;
    // The path an accepted dialog gives, remembered for next time.
    std::optional<std::string> Accept(const QFileDialog& dialog);

private:
    QString last_;
    std::vector<Place> offered_;
};

} // namespace harlequay
