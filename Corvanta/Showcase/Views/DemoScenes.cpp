#include "Showcase/Views/DemoScenes.h"

#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

#include "Localization/UIText.h"

namespace corvanta::showcase {

namespace {

// A text the scene writes itself. The English text is the key; no translation table exists, so
// it is shown as written.
QString sceneText(const char* english) { return QString::fromUtf8(english); }

QWidget* plainCard(QWidget* content) { return new DemoCard(false, nullptr, content); }
QWidget* highlightedCard(QWidget* content) { return new DemoCard(true, nullptr, content); }
QWidget* glowingCard(const LoopFlag* glow, QWidget* content) { return new DemoCard(true, glow, content); }

// Dots in one colour beside a caption in another.
QWidget* processingRow(PaletteColor dots, const QString& text, PaletteColor textColor, Motion motion) {
    auto* caption = new ShowcaseText(text, ShowcaseFont::caption(), textColor, 1);
    auto* widget = row(6, {new ProcessingDots(dots, motion), caption});
    return widget;
}

// The clone scene's avatar: a gradient circle that swells with the loop, the initial over it.
class Avatar : public QWidget {
public:
    Avatar(QString initial, const LoopFlag* glow) : initial_(std::move(initial)), glow_(glow) { setFixedSize(40, 40); }
    double circleScale() const { return avatarScale(glow_->phase()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ShowcasePalette& palette = currentPalette();
        const QPointF centre = QRectF(rect()).center();
        const double radius = 19 * circleScale();
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
        gradient.setColorAt(0, palette.accentWarm);
        gradient.setColorAt(1, palette.accentTeal);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(circle);
        painter.setFont(ShowcaseFont::bodyStrong());
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, initial_);
    }

private:
    QString initial_;
    const LoopFlag* glow_;
};

// Three widgets sharing a row equally.
QWidget* equalRow(int spacing, std::initializer_list<QWidget*> children) {
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children) layout->addWidget(child, 1, Qt::AlignTop);
    return widget;
}

// ---- The scenes ----

constexpr const char* kPersonaName = "Nora";

QWidget* cloneScene(const LoopFlag* glow, Motion motion) {
    auto* input = demoField(
        "link", sceneText("Input"),
        new AutoCycleText({"https://notes.example.com/nora", "Paste a podcast transcript",
                           "Write a launch post in the voice of Nora"},
                          ShowcaseFont::mono(), motion));
    auto* persona = plainCard(row(10, {new Avatar(QString::fromUtf8(kPersonaName).left(1), glow),
                                       column(4, {strongText(QString::fromUtf8(kPersonaName)),
                                                  label(sceneText("Product storyteller"))})}));
    auto* traits = plainCard(column(6, {label(sceneText("Traits")),
                                        row(6, {demoTag(QStringLiteral("warm")), demoTag(QStringLiteral("direct")),
                                                demoTag(QStringLiteral("bilingual"))})}));
    auto* cards = row(12, {persona, traits});
    auto* profile = glowingCard(
        glow, column(6, {label(sceneText("Language style")), strongText(sceneText("Warm, story-driven, bilingual when needed.")),
                         label(sceneText("Persona profile")),
                         strongText(sceneText("You are Nora, a product storyteller: be concise, structured and optimistic."))}));
    return column(14, {input, cards,
                       processingRow(&ShowcasePalette::accentTeal, sceneText("Cloning role"), &ShowcasePalette::textMuted, motion),
                       profile});
}

QWidget* toolboxScene(const LoopFlag* glow, const LoopFlag* floatLoop, Motion motion) {
    BoxLook selection;
    selection.radius = 8;
    selection.fill = &ShowcasePalette::selection;
    auto* selected = new Box(selection, QMargins(6, 6, 6, 6),
                             bodyText(sceneText("Selected text becomes context for AI replies.")));
    selected->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* card = plainCard(column(8, {new ShowcaseText(sceneText("Highlight a line, open the toolbox."), ShowcaseFont::body(),
                                                       &ShowcasePalette::textSecondary),
                                      selected,
                                      new ShowcaseText(sceneText("Pick rewrite, translate, or ask."), ShowcaseFont::body(),
                                                       &ShowcasePalette::textSecondary)}));
    auto* group = new FloatingToolboxGroup(card, toolboxView(true), floatLoop, motion);
    auto* summary = glowingCard(
        glow, column(6, {label(sceneText("Custom tool: Action Summary")), label(sceneText("Reply")),
                         strongText(sceneText("Owner: Sam. Deadline: Friday. Next: share the timeline and assign tasks."))}));
    return column(12, {group, summary});
}

QWidget* imageEditScene(const LoopFlag* glow, Motion motion) {
    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(column(4, {strongText(sceneText("Image edit chat")),
                                       label(sceneText("Drop an image and edit it in the input bar."))}),
                            1);
    headerLayout->addWidget(demoBadge(QStringLiteral("Chat"), &ShowcasePalette::accentWarm), 0, Qt::AlignVCenter);
    auto* input = new DemoChatBubble(false, false, nullptr,
                                     column(6, {label(sceneText("Input image")), demoImagePreview(QStringLiteral("Product shot"))}));
    auto* bar = demoChatInputBar(
        {"Replace with warm studio scene", "Remove background, keep soft lighting", "Enhance contrast and clarity"}, motion);
    auto* result = new DemoChatBubble(
        false, true, glow, column(6, {label(sceneText("Edited result")), demoImagePreview(QStringLiteral("Warm studio result"))}));
    return column(12, {plainCard(column(12, {header, input, bar,
                                             processingRow(&ShowcasePalette::accentWarm, sceneText("Editing image"),
                                                           &ShowcasePalette::textSecondary, motion),
                                             result}))});
}

QWidget* replaceScene(const LoopFlag* glow) {
    auto* input = plainCard(column(6, {label(sceneText("Input")),
                                       bodyText(sceneText("Write a tagline and generate a hero image for a calm focus app."))}));
    auto* reply = glowingCard(glow, column(6, {label(sceneText("AI Reply")), label(sceneText("Text output")),
                                               strongText(sceneText("Tagline: Focus in a soft morning glow.")),
                                               label(sceneText("Image output")),
                                               demoImagePreview(QStringLiteral("Generated hero draft"))}));
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(input, 1, Qt::AlignVCenter);
    layout->addWidget(new SymbolView("arrow.right", 15, QFont::Normal, &ShowcasePalette::textMuted), 0, Qt::AlignVCenter);
    layout->addWidget(reply, 1, Qt::AlignVCenter);
    return widget;
}

QWidget* voiceScene(Motion motion) {
    return column(
        12,
        {plainCard(row(12, {micBadge(), column(6, {label(sceneText("Voice input")),
                                                  new VoiceWaveformView(&ShowcasePalette::accentWarm, motion)})})),
         plainCard(column(6, {label(sceneText("Voice prompt")),
                              bodyText(sceneText("Generate a cover image and a one-line caption for a calm desk scene."))})),
         highlightedCard(column(6, {label(sceneText("Result")), label(sceneText("Text output")),
                                    strongText(sceneText("Caption: Morning focus, one breath at a time.")),
                                    label(sceneText("Image output")), demoImagePreview(QStringLiteral("Voice-generated image"))})),
         plainCard(column(6, {label(sceneText("Selected text")),
                              bodyText(sceneText("\"Highlight the risks and suggest next steps.\""))})),
         highlightedCard(column(6, {label(sceneText("Voice command result")),
                                    strongText(sceneText("Risks: timeline compression, missing QA. Next: add buffer, confirm owners."))}))});
}

QWidget* dictationScene(const LoopFlag* glow) {
    auto* caption = new ShowcaseText(sceneText("Auto format (Email)"), ShowcaseFont::caption(), &ShowcasePalette::textSecondary, 1);
    return column(
        12,
        {plainCard(column(6, {label(sceneText("Raw dictation")),
                              bodyText(sceneText("email maya about tomorrows handoff subject design handoff thanks for the "
                                                 "review today the timeline is attached sign it leo"))})),
         row(8, {new SymbolView("sparkles", 15, QFont::Normal, &ShowcasePalette::accentWarm), caption}),
         glowingCard(glow, column(6, {label(sceneText("Formatted email")),
                                      strongText(sceneText("Subject: Design handoff tomorrow\nHi Maya,\nThanks for today's "
                                                           "review. I've attached the timeline for tomorrow's handoff.\n"
                                                           "Best,\nLeo"))}))});
}

QWidget* agenticScene(const LoopFlag* glow) {
    return column(
        12, {plainCard(column(6, {label(sceneText("Agentic request")), bodyText(sceneText("Create a launch kit for a meditation app.")),
                                  new ShowcaseText(sceneText("Steps: plan > generate 3 images > write copy"), ShowcaseFont::caption(),
                                                   &ShowcasePalette::textSecondary)})),
             equalRow(10, {demoImagePreview(QStringLiteral("Concept A")), demoImagePreview(QStringLiteral("Concept B")),
                           demoImagePreview(QStringLiteral("Concept C"))}),
             glowingCard(glow, column(6, {label(sceneText("Text outputs")),
                                          strongText(sceneText("Headline: Find calm in 60 seconds\nCaption: A gentle ritual for "
                                                               "focused mornings\nTags: focus, ritual, breath"))}))});
}

QWidget* coworkScene(const LoopFlag* pulse, Motion motion) {
    // The agent's name in the interface language of the moment it is drawn.
    const auto agent = [] { return QString::fromStdString(agentLabel(uitext::currentLanguage())); };
    auto* files = new QWidget;
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->setSpacing(6);
    filesLayout->addWidget(new DemoListRow(DemoListRow::Kind::file, QStringLiteral("README.md"), pulse));
    filesLayout->addWidget(new DemoListRow(DemoListRow::Kind::file, QStringLiteral("PitchDeck.key"), nullptr));
    filesLayout->addWidget(new DemoListRow(DemoListRow::Kind::file, QStringLiteral("Roadmap.md"), nullptr));
    auto* workspace = plainCard(column(8, {label(sceneText("Workspace")), strongText(sceneText("Studio/Launch")), files}));
    auto* agentText = new ShowcaseText(QString(), ShowcaseFont::caption(), &ShowcasePalette::textMuted, 1);
    agentText->setTextProvider(agent);
    auto* agentCard = highlightedCard(
        column(8, {agentText,
                   strongText(sceneText("Summarizing changes across files.")),
                   processingRow(&ShowcasePalette::accentWarm, sceneText("Syncing context"), &ShowcasePalette::textMuted, motion)}));
    auto* cards = new QWidget;
    auto* cardsLayout = new QHBoxLayout(cards);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(12);
    cardsLayout->addWidget(workspace, 1, Qt::AlignVCenter);
    cardsLayout->addWidget(agentCard, 1, Qt::AlignVCenter);
    return column(12, {notchBar(agent, sceneText("Workspace sync")), cards,
                       highlightedCard(column(6, {label(sceneText("Reply")),
                                                  strongText(sceneText("Key updates: roadmap revised, launch plan added, new "
                                                                       "assets in PitchDeck."))}))});
}

QWidget* notesScene(const LoopFlag* glow, Motion motion) {
    auto* search = plainCard(row(8, {new SymbolView("magnifyingglass", 15, QFont::Normal, &ShowcasePalette::textMuted),
                                     new AutoCycleText({"Ask: summarize all meeting notes", "Ask: find action items",
                                                        "Ask: link related ideas"},
                                                       ShowcaseFont::body(), motion)}));
    auto* notes = plainCard(column(8, {label(sceneText("Apple Notes")),
                                       new DemoListRow(DemoListRow::Kind::note, QStringLiteral("Sprint Planning"), glow),
                                       new DemoListRow(DemoListRow::Kind::note, QStringLiteral("Client Feedback"), nullptr),
                                       new DemoListRow(DemoListRow::Kind::note, QStringLiteral("Research Clips"), nullptr)}));
    auto* answer = glowingCard(glow, column(6, {label(sceneText("Answer")),
                                                strongText(sceneText("Key themes and action items are ready for the sprint review."))}));
    return column(12, {search, notes, answer});
}

double loopPeriod(DemoKind kind) {
    switch (kind) {
    case DemoKind::clone: return kCloneLoopPeriod;
    case DemoKind::toolbox: return kToolboxLoopPeriod;
    case DemoKind::imageEdit: return kImageEditLoopPeriod;
    case DemoKind::replace: return kReplaceLoopPeriod;
    case DemoKind::voice: return 0;
    case DemoKind::dictation: return kDictationLoopPeriod;
    case DemoKind::agentic: return kAgenticLoopPeriod;
    case DemoKind::cowork: return kCoworkLoopPeriod;
    case DemoKind::notes: return kNotesLoopPeriod;
    }
    return 0;
}

}  // namespace

DemoSceneView::DemoSceneView(DemoKind kind, Motion motion, QWidget* parent) : MovingWidget(motion, parent), kind_(kind) {
    if (const double period = loopPeriod(kind); period > 0) loop_ = std::make_unique<LoopFlag>(period);
    if (kind == DemoKind::toolbox) float_ = std::make_unique<LoopFlag>(kToolboxFloatPeriod);
    build();
}

DemoSceneView::~DemoSceneView() {
    // The widgets go before the loops they read.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void DemoSceneView::build() {
    const Motion m = motion();
    QWidget* content = nullptr;
    switch (kind_) {
    case DemoKind::clone: content = cloneScene(loop_.get(), m); break;
    case DemoKind::toolbox: content = toolboxScene(loop_.get(), float_.get(), m); break;
    case DemoKind::imageEdit: content = imageEditScene(loop_.get(), m); break;
    case DemoKind::replace: content = replaceScene(loop_.get()); break;
    case DemoKind::voice: content = voiceScene(m); break;
    case DemoKind::dictation: content = dictationScene(loop_.get()); break;
    case DemoKind::agentic: content = agenticScene(loop_.get()); break;
    case DemoKind::cowork: content = coworkScene(loop_.get(), m); break;
    case DemoKind::notes: content = notesScene(loop_.get(), m); break;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    layout->addStretch(1);
}

void DemoSceneView::appeared() {
    if (loop_) loop_->start(motion());
    if (float_) float_->start(motion());
}

DemoSceneView* makeDemoScene(DemoKind kind, Motion motion, QWidget* parent) { return new DemoSceneView(kind, motion, parent); }

// ---- FloatingToolboxGroup ----

FloatingToolboxGroup::FloatingToolboxGroup(QWidget* card, QWidget* toolbox, const LoopFlag* floatLoop, Motion motion,
                                           QWidget* parent)
    : MovingWidget(motion, parent), card_(card), toolbox_(toolbox), float_(floatLoop) {
    card_->setParent(this);
    toolbox_->setParent(this);
    toolbox_->raise();
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QPointF FloatingToolboxGroup::toolboxOffset() const {
    return {6, toolboxFloatOffset(motionEnabled(), float_ != nullptr ? float_->phase() : 0)};
}

QSize FloatingToolboxGroup::sizeHint() const {
    const QSize card = card_->sizeHint();
    const QSize toolbox = toolbox_->sizeHint();
    return {std::max(card.width(), toolbox.width()), std::max(card.height(), toolbox.height())};
}

QSize FloatingToolboxGroup::minimumSizeHint() const {
    return {toolbox_->sizeHint().width(), std::max(card_->minimumSizeHint().height(), toolbox_->sizeHint().height())};
}

int FloatingToolboxGroup::heightForWidth(int width) const {
    const int card = card_->hasHeightForWidth() ? card_->heightForWidth(width) : card_->sizeHint().height();
    return std::max(card, toolbox_->sizeHint().height());
}

void FloatingToolboxGroup::resizeEvent(QResizeEvent* event) {
    MovingWidget::resizeEvent(event);
    place();
}

void FloatingToolboxGroup::onFrame() {
    place();
    MovingWidget::onFrame();
}

void FloatingToolboxGroup::place() {
    card_->setGeometry(0, 0, width(), card_->hasHeightForWidth() ? card_->heightForWidth(width()) : height());
    const QSize size = toolbox_->sizeHint();
    const QPointF offset = toolboxOffset();
    // Top-trailing corners together (the card's shadow room counts as part of its frame).
    const int right = width() - card_->contentsMargins().right();
    const int top = card_->contentsMargins().top();
    toolbox_->setGeometry(right - size.width() + static_cast<int>(std::lround(offset.x())),
                          top + static_cast<int>(std::lround(offset.y())), size.width(), size.height());
}

}  // namespace corvanta::showcase
