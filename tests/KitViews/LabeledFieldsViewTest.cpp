#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/LabeledFields.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta {
namespace {

using testing::saveScreenshot;

class LabeledFieldsView : public testing::SurfaceViewTest {};

TEST_F(LabeledFieldsView, PlainAndSecureFieldsLineUpAndOnlyTheSecureOneMasks) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* plain = new LabeledField("Display name", "Your name", "");
    auto* secure = new LabeledSecureField("API key", "sk-…", "");
    column->addWidget(plain);
    column->addWidget(secure);
    window.resize(360, window.sizeHint().height());
    window.show();
    QApplication::processEvents();
    QSignalSpy edits(secure, &LabeledField::textEdited);

    QTest::keyClicks(plain->editor(), "Mira");
    QTest::keyClicks(secure->editor(), "sk-secret");
    EXPECT_EQ(plain->text(), "Mira");
    EXPECT_EQ(secure->text(), "sk-secret");
    ASSERT_EQ(edits.count(), 9);  // one per keystroke
    EXPECT_EQ(edits.last().at(0).toString(), "sk-secret");
    EXPECT_EQ(secure->editor()->echoMode(), QLineEdit::Password);
    EXPECT_NE(secure->editor()->displayText(), "sk-secret");
    EXPECT_FALSE(secure->editor()->displayText().contains("secret"));
    saveScreenshot(window, "labeled_fields_plain_and_secure");

    // Same caption, paddings and glass: the two line up exactly.
    EXPECT_EQ(plain->caption()->geometry(), secure->caption()->geometry());
    EXPECT_EQ(plain->geometry().left(), secure->geometry().left());
    EXPECT_EQ(plain->box()->geometry().size(), secure->box()->geometry().size());
    EXPECT_EQ(plain->editor()->geometry(), secure->editor()->geometry());
    // The caption's text starts where the glass does, and the editor 12 px inside it.
    const QRectF surface = plain->box()->surfaceRect();
    EXPECT_EQ(plain->caption()->contentsRect().left(), static_cast<int>(surface.left()));
    EXPECT_EQ(plain->editor()->geometry().left(), static_cast<int>(surface.left()) + 12);
    EXPECT_EQ(plain->editor()->geometry().top(), static_cast<int>(surface.top()) + 10);

    // An update from the settings changes the text in place and does not count as an edit.
    secure->setText("sk-other");
    EXPECT_EQ(edits.count(), 9);
}

TEST_F(LabeledFieldsView, MultilinePlaceholderShowsOverBlankTextAndLetsClicksThrough) {
    for (const DashboardThemeStyle style : {DashboardThemeStyle::lumen, DashboardThemeStyle::noir}) {
        useLook(style);
        LabeledMultilineField field("Description", "Tell us about yourself", "", 80, 140);
        field.resize(360, field.sizeHint().height());
        field.show();
        QApplication::processEvents();
        EXPECT_TRUE(field.showsPlaceholder());
        saveScreenshot(field, std::string("labeled_multiline_empty_") + std::string(rawValue(style)));

        struct Case {
            const char* text;
            bool placeholder;
        };
        const Case cases[] = {{"   \n\t \n", true}, {"  hello  ", false}, {"\n", true}, {"", true}};
        for (const Case& c : cases) {
            field.setText(c.text);
            EXPECT_EQ(field.showsPlaceholder(), c.placeholder) << c.text;
        }
        field.setText("   \n  ");
        saveScreenshot(field, std::string("labeled_multiline_blank_") + std::string(rawValue(style)));
        // The placeholder sits at the editor's own insets.
        EXPECT_EQ(field.placeholder()->pos(), field.editor()->pos());

        // A click on the placeholder lands in the editor and puts the caret there.
        const QPoint onPlaceholder = field.placeholder()->geometry().center();
        QWidget* target = field.box()->childAt(onPlaceholder);
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(target == field.editor() || field.editor()->isAncestorOf(target));
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(field.box(), onPlaceholder));
        EXPECT_TRUE(field.editor()->hasFocus() || QApplication::focusWidget() == field.editor());
        QTest::keyClicks(field.editor()->viewport(), "x");
        QTest::keyClicks(field.editor(), "y");
        EXPECT_FALSE(field.showsPlaceholder());
        saveScreenshot(field, std::string("labeled_multiline_typed_") + std::string(rawValue(style)));
    }
}

TEST_F(LabeledFieldsView, MultilineBoxStaysBetweenItsHeightsAndScrolls) {
    LabeledMultilineField field("Notes", "Anything", "", 60, 100);
    field.resize(300, 400);
    field.show();
    QApplication::processEvents();
    const QMargins room = field.box()->background()->contentsMargins();
    const auto surfaceHeight = [&] { return field.box()->height() - room.top() - room.bottom(); };
    EXPECT_GE(surfaceHeight(), 60);
    EXPECT_LE(surfaceHeight(), 100);
    QStringList lines;
    for (int i = 0; i < 40; ++i) lines << QString("line %1").arg(i);
    field.setText(lines.join('\n'));
    QApplication::processEvents();
    EXPECT_LE(surfaceHeight(), 100);
    EXPECT_GT(field.editor()->verticalScrollBar()->maximum(), 0);
    saveScreenshot(field, "labeled_multiline_long");
}

}  // namespace
}  // namespace corvanta
