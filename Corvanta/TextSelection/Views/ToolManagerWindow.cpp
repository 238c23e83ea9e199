#include "TextSelection/Views/ToolManagerWindow.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/StarfieldBackground.h"
#include "Localization/UIText.h"
#include "TextSelection/Views/CustomToolCardView.h"
#include "TextSelection/Views/ToolboxEditorView.h"

namespace corvanta {

namespace {

constexpr int kPanelInset = 20;
constexpr double kPanelRadius = 22;
constexpr int kContentPadding = 18;
constexpr int kContentSpacing = 16;
constexpr int kScrollBarInset = 12;

}  // namespace

// ---- The window's content --------------------------------------------------------------------

TextSelectionToolManagerView::TextSelectionToolManagerView(TextSelectionToolManagerContext context, QWidget* parent)
    : QWidget(parent),
      context_(std::move(context)),
      model_(std::make_unique<TextSelectionToolManagerModel>(context_.storage)) {
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QObject::connect(model_.get(), &TextSelectionToolManagerModel::themeRevisionChanged, this,
                     &TextSelectionToolManagerView::rebuild);
    QObject::connect(model_.get(), &TextSelectionToolManagerModel::interfaceLanguageChanged, this, [this] {
        // The old editor, about to go, still shows the old model: both go after this turn (the
        // model writing the edits it still holds, which the new editor then shows).
        if (editorModel_) editorModel_.release()->deleteLater();
        rebuild();
        // The title follows the content into the new language.
        setWindowTitle(QString::fromStdString(uitext::manageTools()));
    });
    rebuild();
}

TextSelectionToolManagerView::~TextSelectionToolManagerView() {
    // The content (and any old content still waiting for deletion) goes before the models it reads.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TextSelectionToolManagerView::rebuild() {
    applyTheme(*context_.storage);
    setPalette(windowPalette(currentPalette()));
    const DashboardThemePalette& palette = currentPalette();

    // The old content may hold the control whose edit caused the rebuild: it goes once that edit's
    // handler has returned.
    if (root_) {
        root_->hide();
        layout()->removeWidget(root_);
        root_->deleteLater();
    }
    root_ = new QWidget(this);
    auto* layers = new QGridLayout(root_);
    layers->setContentsMargins(0, 0, 0, 0);
    background_ = new StarfieldBackground(root_);
    layers->addWidget(background_, 0, 0);

    auto* scroll = new PageScroll(kContentSpacing, QMargins(kContentPadding, kContentPadding - kScrollBarInset,
                                                            kContentPadding - kScrollBarInset / 2,
                                                            kContentPadding - kScrollBarInset));
    // The scroll bar keeps clear of the panel's rounded corners.
    auto* scrollHolder = new QWidget;
    auto* scrollLayout = new QVBoxLayout(scrollHolder);
    scrollLayout->setContentsMargins(0, kScrollBarInset, kScrollBarInset / 2, kScrollBarInset);
    scrollLayout->addWidget(scroll);
    auto* panel = new GlassPanel(kPanelRadius, scrollHolder, root_);
    // The panel's surface stands kPanelInset in from the window; its shadow uses part of that room.
    const QMargins shadow = panel->contentsMargins();
    auto* holder = new QWidget(root_);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(std::max(0, kPanelInset - shadow.left()), std::max(0, kPanelInset - shadow.top()),
                                     std::max(0, kPanelInset - shadow.right()), std::max(0, kPanelInset - shadow.bottom()));
    holderLayout->addWidget(panel);
    layers->addWidget(holder, 0, 0);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(sectionHeading(QString::fromStdString(uitext::customTools()),
                                     QString::fromStdString(uitext::createAndEditToolDefinitions())),
                      1);
    countLabel_ = colouredLabel(QString::fromStdString(model_->countText()), avenirNextFont(12, QFont::Normal),
                                palette.textMuted, scroll->column(), Qt::PlainText);
    header->addWidget(countLabel_, 0, Qt::AlignVCenter);
    scroll->columnLayout()->addLayout(header);

    if (!editorModel_) {
        editorModel_ = std::make_unique<TextSelectionToolboxEditorModel>(model_->toolList(), model_->isEnglish(),
                                                                         context_.generatePrompt, *context_.loop,
                                                                         TextSelectionToolManagerModel::kMaxTools);
    }
    editor_ = new TextSelectionToolboxEditor(*editorModel_, scroll->column());
    QObject::connect(&editor_->model(), &TextSelectionToolboxEditorModel::listChanged, countLabel_,
                     [this] { countLabel_->setText(QString::fromStdString(model_->countText())); });
    scroll->columnLayout()->addWidget(editor_);
    scroll->columnLayout()->addStretch(1);

    layout()->addWidget(root_);
    root_->show();  // shown now rather than on the next loop turn, so the new look shows at once
}

void TextSelectionToolManagerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->handleAppear();
}

void TextSelectionToolManagerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    writePendingEdits();
}

void TextSelectionToolManagerView::writePendingEdits() {
    if (editorModel_) editorModel_->writePendingEdits();
}

// ---- The controller --------------------------------------------------------------------------

TextSelectionToolManagerWindowController::TextSelectionToolManagerWindowController(
    TextSelectionToolManagerContext context)
    : context_(std::move(context)) {}

TextSelectionToolManagerWindowController::~TextSelectionToolManagerWindowController() = default;

void TextSelectionToolManagerWindowController::show() {
    if (!window_) {
        window_ = std::make_unique<TextSelectionToolManagerView>(context_);
        window_->resize(kContentSize);
        window_->setMinimumSize(kMinimumSize);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), kContentSize);
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    window_->setWindowTitle(QString::fromStdString(uitext::manageTools()));
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void TextSelectionToolManagerWindowController::writePendingEdits() {
    if (window_) window_->writePendingEdits();
}

}  // namespace corvanta
