// The real window as a screen reader hears it over AT-SPI, on a display and
// accessibility bus of its own that atspi/session.sh sets up, with a
// listener that prints each event it receives.
#include "UiFixtures.h"
#include "ui/qt/Form.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace harlequay::test {
namespace {

// A change of an accessible name, as the listener heard it.
struct Heard {
    std::string Role;
    std::string Label;
    std::string Name;
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    return out << heard.Role << " labelled \"" << heard.Label << "\" named \"" << heard.Name
               << "\"";
}

// The listener's lines, read as they come.
class Listener {
public:
    Listener() : file_(QString::fromLocal8Bit(qgetenv("HARLEQUAY_ATSPI_EVENTS"))) {}
    bool Listening() { return !file_.fileName().isEmpty() && file_.open(QIODevice::ReadOnly); }

    // The name changes heard since the last call, waiting, while the window
    // handles its events, until `expected` are among them or the time limit
    // has passed.
    std::vector<Heard> Await(const std::vector<Heard>& expected) {
        std::vector<Heard> heard;
        const auto all = [&] {
            Read(heard);
            return std::all_of(expected.begin(), expected.end(), [&](const Heard& one) {
                return std::find(heard.begin(), heard.end(), one) != heard.end();
            });
        };
        // What came in the time is what the test sees, heard in full or not.
        static_cast<void>(QTest::qWaitFor(all, 10000));
        return heard;
    }

private:
    void Read(std::vector<Heard>& heard) {
        partial_ += file_.readAll().toStdString();
        for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;
             partial_.erase(0, end + 1)) {
            std::vector<std::string> fields;
            std::size_t start = 0;
            for (std::size_t tab; (tab = partial_.find('\t', start)) < end; start = tab + 1) {
                fields.push_back(partial_.substr(start, tab - start));
            }
            fields.push_back(partial_.substr(start, end - start));
            if (fields.size() == 4 && fields[0] == "object:property-change:accessible-name") {
                heard.push_back({fields[1], fields[2], fields[3]});
            }
        }
    }

    QFile file_;
    std::string partial_;
};

struct AtSpiTest : ::testing::Test, GameFolder {
    ScriptedOpenDialog openDialog;
    RecordingErrors errors;
    Listener listener;

    AtSpiTest() { Install(); }
};

// A pick, "Others..." and a repair reach the screen reader: the path and the
// count, each from the box that its label names.
TEST_F(AtSpiTest, NewPathsAndCountsReachScreenReaders) {
    ASSERT_TRUE(listener.Listening()) << "run through tests/ui/qt/atspi/session.sh";
    // Qt joins the accessibility bus once its event loop runs, and from then
    // on sends what the registry says is listened for.
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
        << "Qt did not join the accessibility bus";
    Catalogue({});
    const std::string lastgame = Savegame("lastgame.gam", 5);
    const std::string other = dir.WriteFile("<i>Die Insel</i>.gam", SavegameWithBadTiles(3));
    TMainForm form(fake.Get(), openDialog, errors);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* list = form.findChild<QComboBox*>("SavegameList");
    ASSERT_NE(list, nullptr);
    const auto path = [](const std::string& shown) {
        return Heard{"label", "File selected:", shown};
    };
    const auto count = [](const char* shown) { return Heard{"label", "Bad tiles found:", shown}; };
    const auto decoded = [](const std::string& name) {
        return QFile::decodeName(QByteArray::fromStdString(name)).toStdString();
    };
    const struct {
        const char* Step;
        std::function<void()> Act;
        std::vector<Heard> Expected;
    } steps[] = {
        {"pick",
         [&] { QTest::keyClick(list, Qt::Key_Down); },
         {path(decoded(lastgame)), count("5")}},
        {"Others...",
         [&] {
             openDialog.AnswerPath(other);
             QTest::mouseClick(form.findChild<QPushButton*>("FileSelButton"), Qt::LeftButton);
         },
         {path(decoded(other)), count("3")}},
        {"repair",
         [&] { QTest::mouseClick(form.findChild<QPushButton*>("FixButton"), Qt::LeftButton); },
         {count("0")}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        step.Act();
        const std::vector<Heard> heard = listener.Await(step.Expected);
        for (const Heard& expected : step.Expected) {
            EXPECT_NE(std::find(heard.begin(), heard.end(), expected), heard.end())
                << "not heard: " << expected << "\nheard: " << ::testing::PrintToString(heard);
        }
    }
    EXPECT_EQ(fake.messages.Shown, std::vector<std::string>{"Successfully softened 3 tiles."});
    EXPECT_TRUE(errors.Shown.empty());
}

} // namespace
} // namespace harlequay::test
