#include "TextSelection/Views/ToolboxEditorView.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "Foundation/QtText.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/PillButton.h"
#include "Localization/UIText.h"
#include "TextSelection/Views/CustomToolCardView.h"
#include "TextSelection/Views/ToolEditorPainting.h"

namespace corvanta {

namespace {

constexpr double kRowPaddingX = 10;
constexpr double kRowPaddingY = 8;
constexpr double kBadgeSide = 36;
constexpr double kRowSpacing = 12;
constexpr double kRowTextSpacing = 4;
constexpr double kChevronWidth = 12;
constexpr double kRowRadius = 12;
constexpr int kListPanePadding = 14;


QFont rowTitleFont() { return avenirNextFont(12, QFont::DemiBold); }
QFont rowSubtitleFont() { return avenirNextFont(12, QFont::Normal); }
QFont badgeFont() { return avenirNextFont(14, QFont::DemiBold); }

// Takes a widget out of view; it is deleted once the event that caused the change has been handled
// (it may be the sender of that event).
void retire(QWidget* old) {
    if (old == nullptr) return;
    old->hide();
    old->deleteLater();
}

// The list pane's card glass. It keeps no room for a drop shadow, so that its edges line up with
// the window's title and with the tool card beside or below it.
class ToolListPane : public QWidget {
public:
    explicit ToolListPane(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        GlassLook look = glassCardLook(currentPalette(), false);
        look.shadow = {};
        paintGlassSurface(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, look);
    }
};

}  // namespace

// ---- One row ---------------------------------------------------------------------------------

TextSelectionToolListRowView::TextSelectionToolListRowView(TextSelectionToolListRow row, QWidget* parent)
    : QAbstractButton(parent), row_(std::move(row)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(qt(row_.title));
}

void TextSelectionToolListRowView::setRow(TextSelectionToolListRow row) {
    if (row == row_) return;
    row_ = std::move(row);
    nameForTools(*this, qt(row_.title));
    update();
}

QRectF TextSelectionToolListRowView::badgeRect() const {
    return {kRowPaddingX, (height() - kBadgeSide) / 2, kBadgeSide, kBadgeSide};
}

QSize TextSelectionToolListRowView::sizeHint() const {
    const double text = QFontMetricsF(rowTitleFont()).height() + kRowTextSpacing + QFontMetricsF(rowSubtitleFont()).height();
    const double height = std::max(kBadgeSide, text) + 2 * kRowPaddingY;
    return {240, static_cast<int>(std::ceil(height))};
}

QSize TextSelectionToolListRowView::minimumSizeHint() const {
    return {static_cast<int>(2 * kRowPaddingX + kBadgeSide + kRowSpacing + 60), sizeHint().height()};
}

void TextSelectionToolListRowView::paintEvent(QPaintEvent*) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = row_.isSelected;
    paintToolEditorPlate(painter, QRectF(rect()), kRowRadius, selected ? withOpacity(palette.accent, 0.12) : palette.cardTint,
                         selected ? palette.borderAccent : palette.borderSoft);

    const QRectF badge = badgeRect();
    painter.setBrush(selected ? withOpacity(palette.accent, 0.2) : palette.cardTint);
    painter.setPen(QPen(selected ? palette.borderAccent : palette.borderSoft, 1));
    painter.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(badgeFont());
    painter.setPen(palette.textPrimary);
    painter.drawText(badge, Qt::AlignCenter, qt(row_.badge));

    const double textLeft = badge.right() + kRowSpacing;
    const double textRight = width() - kRowPaddingX - (selected ? kChevronWidth + kRowSpacing : 0);
    const double textWidth = std::max(0.0, textRight - textLeft);
    const QFontMetricsF titleMetrics(rowTitleFont());
    const QFontMetricsF subtitleMetrics(rowSubtitleFont());
    const double blockHeight = titleMetrics.height() + kRowTextSpacing + subtitleMetrics.height();
    const double top = (height() - blockHeight) / 2;
    painter.setFont(rowTitleFont());
    painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(qt(row_.title), Qt::ElideRight, textWidth));
    painter.setFont(rowSubtitleFont());
    painter.setPen(row_.isPromptMissing ? palette.accent : palette.textMuted);
    painter.drawText(QRectF(textLeft, top + titleMetrics.height() + kRowTextSpacing, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(qt(row_.subtitle), Qt::ElideRight, textWidth));

    if (selected) {
        const QRectF chevron(width() - kRowPaddingX - kChevronWidth, 0, kChevronWidth, height());
        paintSymbol(painter, chevron, "chevron.right", 11, QFont::DemiBold, palette.textMuted);
    }
}

// ---- Empty editor ----------------------------------------------------------------------------

TextSelectionToolEmptyEditor::TextSelectionToolEmptyEditor(QWidget* parent) : QWidget(parent) {
    const DashboardThemePalette& palette = currentPalette();
    setMinimumHeight(140);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(colouredLabel(qt(uitext::noToolsYet()), avenirNextFont(16, QFont::DemiBold), palette.textPrimary,
                                    this, Qt::PlainText));
    layout->addWidget(wrappingColouredLabel(qt(uitext::createAToolAbove()), dashboardCaptionFont(), palette.textMuted,
                                            this, Qt::PlainText));
    layout->addStretch(1);
}

void TextSelectionToolEmptyEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintToolEditorPlate(painter, QRectF(rect()), 14, currentPalette().cardTint, currentPalette().borderSoft);
}

// ---- The editor ------------------------------------------------------------------------------

TextSelectionToolboxEditor::TextSelectionToolboxEditor(CustomToolList list, bool isEnglish,
                                                       ToolPromptGenerator generatePrompt, MainLoop& loop,
                                                       std::size_t maxTools, QWidget* parent)
    : TextSelectionToolboxEditor(*new TextSelectionToolboxEditorModel(std::move(list), isEnglish,
                                                                      std::move(generatePrompt), loop, maxTools),
                                 parent) {
    model_->setParent(this);
}

TextSelectionToolboxEditor::TextSelectionToolboxEditor(TextSelectionToolboxEditorModel& model, QWidget* parent)
    : QWidget(parent), model_(&model) {
    const DashboardThemePalette& palette = currentPalette();
    panes_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    panes_->setContentsMargins(0, 0, 0, 0);
    panes_->setSpacing(kPaneSpacing);

    // The list pane.
    listPane_ = new ToolListPane(this);
    auto* column = new QVBoxLayout(listPane_);
    column->setContentsMargins(kListPanePadding, kListPanePadding, kListPanePadding, kListPanePadding);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(colouredLabel(qt(uitext::customTools()), avenirNextFont(12, QFont::DemiBold),
                                    palette.textSecondary, listPane_, Qt::PlainText));
    header->addStretch(1);
    countLabel_ = colouredLabel(QString(), dashboardCaptionFont(), palette.textMuted, listPane_, Qt::PlainText);
    header->addWidget(countLabel_);
    column->addLayout(header);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(10);
    addField_ = new QLineEdit(listPane_);
    addField_->setPlaceholderText(qt(uitext::newToolName()));
    addField_->setText(qt(model_->newToolName()));
    addRow->addWidget(glassLineField(addField_, dashboardCaptionFont(), QMargins(10, 8, 10, 8), listPane_), 1);
    addButton_ = new PillButton(qt(uitext::addTool()), outlinedPillLook(QStringLiteral("plus.circle.fill")), listPane_);
    addRow->addWidget(addButton_);
    column->addLayout(addRow);

    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(8);
    column->addLayout(rowsLayout_);
    column->addStretch(1);
    panes_->addWidget(listPane_, 0, Qt::AlignTop);

    // The editor pane.
    editorPane_ = new QWidget(this);
    auto* editorColumn = new QVBoxLayout(editorPane_);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->addStretch(1);
    panes_->addWidget(editorPane_, 1);

    connect(addField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setNewToolName(text.toStdString()); });
    connect(addField_, &QLineEdit::returnPressed, this, [this] { model_->addTool(); });
    connect(addButton_, &QAbstractButton::clicked, this, [this] { model_->addTool(); });
    connect(model_, &TextSelectionToolboxEditorModel::newToolNameChanged, this, [this] {
        if (addField_->text() != qt(model_->newToolName())) addField_->setText(qt(model_->newToolName()));
        showAddState();
    });
    connect(model_, &TextSelectionToolboxEditorModel::listChanged, this, [this] {
        showList();
        showEditor();
        showAddState();
    });
    // An edit typed in the card is shown by the card as it is typed; the list's row follows once
    // the typing pauses and the edit is written (listChanged), so that a keystroke redraws the
    // field alone rather than the field, the row and all the layers under both.
    connect(model_, &TextSelectionToolboxEditorModel::selectionChanged, this, [this] {
        showList();
        showEditor();
    });
    showList();
    showEditor();
    showAddState();
}

QWidget* TextSelectionToolboxEditor::listPane() const { return listPane_; }

void TextSelectionToolboxEditor::showAddState() {
    countLabel_->setText(qt(model_->countText()));
    addButton_->setEnabled(model_->canAddTool());
    addButton_->setToolTip(qt(model_->toolLimitHint()));
}

void TextSelectionToolboxEditor::showList() {
    const std::vector<TextSelectionToolListRow> rows = model_->rows();
    const std::vector<TextSelectionToolboxItem>& tools = model_->tools();
    bool sameTools = rows.size() == rowViews_.size() && !(rows.empty() && !emptyListNotice_);
    for (std::size_t index = 0; sameTools && index < rows.size(); ++index) {
        sameTools = rowViews_[index]->property("toolID").toString() == qt(tools[index].id);
    }
    if (sameTools) {
        for (std::size_t index = 0; index < rows.size(); ++index) rowViews_[index]->setRow(rows[index]);
        return;
    }
    for (TextSelectionToolListRowView* view : rowViews_) retire(view);
    rowViews_.clear();
    retire(emptyListNotice_);
    if (rows.empty()) {
        const DashboardThemePalette& palette = currentPalette();
        emptyListNotice_ = new QWidget(listPane_);
        auto* notice = new QVBoxLayout(emptyListNotice_);
        notice->setContentsMargins(0, 4, 0, 4);
        notice->setSpacing(6);
        notice->addWidget(colouredLabel(qt(uitext::noToolsYet()), avenirNextFont(12, QFont::DemiBold),
                                        palette.textSecondary, emptyListNotice_, Qt::PlainText));
        notice->addWidget(wrappingColouredLabel(qt(uitext::createAToolAbove()), dashboardCaptionFont(),
                                                palette.textMuted, emptyListNotice_, Qt::PlainText));
        rowsLayout_->addWidget(emptyListNotice_);
        emptyListNotice_->show();
        return;
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        auto* view = new TextSelectionToolListRowView(rows[index], listPane_);
        view->setProperty("toolID", qt(tools[index].id));
        connect(view, &QAbstractButton::clicked, this, [this, id = tools[index].id] { model_->select(id); });
        rowsLayout_->addWidget(view);
        view->show();
        rowViews_.push_back(view);
    }
}

void TextSelectionToolboxEditor::showEditor() {
    const std::optional<TextSelectionToolboxItem> selected = model_->selectedTool();
    if (selected && card_ && card_->toolID() == selected->id) return;
    if (!selected && emptyEditor_) return;
    retire(card_);
    retire(emptyEditor_);
    auto* column = static_cast<QVBoxLayout*>(editorPane_->layout());
    if (selected) {
        card_ = new TextSelectionToolCard(*model_, selected->id, editorPane_);
        column->insertWidget(0, card_);
        card_->show();
    } else {
        emptyEditor_ = new TextSelectionToolEmptyEditor(editorPane_);
        column->insertWidget(0, emptyEditor_);
        emptyEditor_->show();
    }
}

QSize TextSelectionToolboxEditor::minimumSizeHint() const {
    QSize hint = QWidget::minimumSizeHint();
    hint.setWidth(std::max(listPane_->minimumSizeHint().width(), editorPane_->minimumSizeHint().width()));
    return hint;
}

void TextSelectionToolboxEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->ensureSelection();
}

void TextSelectionToolboxEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void TextSelectionToolboxEditor::arrange(int width) {
    const bool wide = width >= kSideBySideWidth;
    if (wide) {
        // The list takes half the room within its bounds, and never squeezes the card below its
        // minimum.
        int listWidth = std::clamp((width - kPaneSpacing) / 2, kListMinimumWidth, kListMaximumWidth);
        listWidth = std::min(listWidth, width - kPaneSpacing - kEditorMinimumWidth);
        listPane_->setFixedWidth(listWidth);
    } else {
        listPane_->setMinimumWidth(0);
        listPane_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (wide == sideBySide_) return;
    sideBySide_ = wide;
    panes_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    updateGeometry();
}

}  // namespace corvanta
