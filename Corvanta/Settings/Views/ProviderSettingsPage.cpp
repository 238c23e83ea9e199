#include "Settings/Views/ProviderSettingsPage.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

#include "Dashboard/SettingsChangeRelay.h"
#include "Foundation/GuiKit.h"
#include "Foundation/QtText.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/SettingCards.h"
#include "Localization/UIText.h"
#include "Platform/UrlOpener.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {


bool isBlank(const std::string& text) { return !gatewayText(text).has_value(); }

// A title in 18 px bold with the accent glow under it.
ShrinkingLabel* glowingTitle(const QString& text, QWidget* parent) {
    auto* title = new ShrinkingLabel(text, dashboardTitleFont(), 1, parent);
    addAccentGlow(*title, 12);
    markAsHeading(*title);
    return title;
}

WrappedLabel* secondaryText(const QString& text, QWidget* parent) {
    return new WrappedLabel(text, dashboardCaptionFont(), 0, parent);
}

WrappedLabel* warningLabel(const QString& text, QWidget* parent) {
    auto* label = new WrappedLabel(text, dashboardCaptionFont(), 0, parent);
    label->setColor(providerWarningColor());
    label->hide();
    return label;
}

CardTexts switchTexts(const std::string& title, const std::string& subtitle) {
    CardTexts texts;
    texts.title = qt(title);
    texts.subtitle = qt(subtitle);
    return texts;
}

// Keeps a line field in step with a stored text without disturbing the user typing in it.
void showText(LabeledField& field, const std::string& text) {
    const QString value = qt(text);
    if (field.text() != value) field.setText(value);
}

// A link in accent colour that opens its https address through the URL opener.
class KeyPageLink : public QAbstractButton {
public:
    KeyPageLink(const QString& address, QWidget* parent) : QAbstractButton(parent) {
        setText(address);
        makeKeyboardButton(*this);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(dashboardCaptionFont());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2,
                static_cast<int>(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setFont(dashboardCaptionFont());
        painter.setPen(currentPalette().accent);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A square symbol button on the field glass (the cloud list's refresh).
class GlassSymbolButton : public QAbstractButton {
public:
    GlassSymbolButton(std::string symbol, QWidget* parent) : QAbstractButton(parent), symbol_(std::move(symbol)) {
        makeKeyboardButton(*this);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        const DashboardThemePalette& palette = currentPalette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) painter.setOpacity(0.6);
        const QRectF shape = QRectF(rect()).adjusted(2, 2, -2, -2);
        paintGlassSurface(painter, shape, 12, glassFieldLook(palette));
        paintSymbol(painter, shape, symbol_, 14, QFont::DemiBold, palette.textPrimary);
    }

private:
    std::string symbol_;
};

// What differs between the OpenAI, Gemini and OpenRouter sections.
struct SectionSpec {
    const char* title;
    std::string (*subtitle)();
    std::string (*switchTitle)();
    std::string (*switchSubtitle)();
    const char* icon;
    ProviderKey key;
    const char* keyPlaceholder;
    std::vector<ProviderModel> models;
    std::vector<std::string (*)()> modelLabels;
    std::vector<const char*> modelPlaceholders;
    std::string (*keyMissing)();
    std::vector<std::string (*)()> modelMissing;
    const char* keyPage;
};

SectionSpec specOf(Provider provider) {
    switch (provider) {
        case Provider::gemini:
            return {"Gemini", uitext::useYourGeminiAPIKeyForText, uitext::enableGemini,
                    uitext::useYourGeminiAPIKeyAndModels, "sun.max", ProviderKey::gemini, "AIza...",
                    {ProviderModel::geminiText, ProviderModel::geminiImage}, {uitext::textModel, uitext::imageModel},
                    {"gemini-3-pro-preview", "gemini-3-pro-image-preview"}, uitext::geminiAPIKeyIsRequired,
                    {uitext::textModelIsEmpty, uitext::imageModelIsEmpty}, "aistudio.google.com/app/apikey"};
        case Provider::openrouter:
            return {"OpenRouter", uitext::useYourOpenRouterAPIKey, uitext::enableOpenRouter, uitext::overrideAllAIModels,
                    "arrow.triangle.2.circlepath", ProviderKey::openRouter, "sk-or-...", {ProviderModel::openRouter},
                    {uitext::model}, {"google/gemini-3-pro-image-preview"}, uitext::openRouterAPIKeyIsRequired,
                    {uitext::modelIsEmpty}, "openrouter.ai/keys"};
        case Provider::openai:
        case Provider::ollama:
            break;
    }
    return {"OpenAI", uitext::useYourOpenAIAPIKeyForText, uitext::enableOpenAI, uitext::useYourOpenAIAPIKeyAndModels,
            "sparkles", ProviderKey::openAI, "sk-...", {ProviderModel::openAIText, ProviderModel::openAIImage},
            {uitext::textModel, uitext::imageModel}, {"gpt-5.2", "gpt-image-1.5"}, uitext::openAIAPIKeyIsRequired,
            {uitext::textModelIsEmpty, uitext::imageModelIsEmpty}, "platform.openai.com/api-keys"};
}

QStringList shownTexts(const std::vector<WrappedLabel*>& labels) {
    QStringList texts;
    for (const WrappedLabel* label : labels) {
        if (!label->isHidden()) texts << label->text();
    }
    return texts;
}

QVBoxLayout* cardColumn(GlassCardBackground* card) {
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    return column;
}

}  // namespace

QColor providerWarningColor() { return QColor::fromRgbF(0.96f, 0.55f, 0.55f); }

TextColor providerTint(Provider provider) {
    switch (provider) {
        case Provider::ollama: return &DashboardThemePalette::accent;
        case Provider::openai: return QColor::fromRgbF(0.22f, 0.85f, 0.62f);
        case Provider::gemini: return QColor::fromRgbF(0.98f, 0.72f, 0.20f);
        case Provider::openrouter: return QColor::fromRgbF(0.96f, 0.48f, 0.20f);
    }
    return &DashboardThemePalette::accent;
}

void showCardEnabled(GlassCardBackground& card, bool enabled) {
    card.setHighlighted(enabled);
    card.setEnabled(enabled);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(card.graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(&card);
        card.setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : 0.6);
}

// ---- Picker button ----------------------------------------------------------------------------

ProviderIconButton::ProviderIconButton(QString assetName, const QString& title, QWidget* parent)
    : QAbstractButton(parent), assetName_(std::move(assetName)) {
    setText(title);
    makeKeyboardButton(*this);
    // To assistive tools each provider is a radio button, checked while it is the chosen one.
    makeChoiceButton(*this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    logo_ = QImage(QStringLiteral(":/providers/%1.png").arg(assetName_));
}

void ProviderIconButton::setSelected(bool selected) {
    if (isChecked() != selected) setChecked(selected);
}

void ProviderIconButton::setProviderEnabled(bool enabled) {
    if (providerEnabled_ == enabled) return;
    providerEnabled_ = enabled;
    update();
}

void ProviderIconButton::setTint(TextColor tint) {
    tint_ = tint;
    update();
}

QRectF ProviderIconButton::tileRect() const { return {(width() - tileSize) / 2, 6, tileSize, tileSize}; }

QRectF ProviderIconButton::dotRect() const {
    const QRectF tile = tileRect();
    return {tile.right() - 10 + 6, tile.top() - 6, 10, 10};
}

QSize ProviderIconButton::sizeHint() const {
    const QFontMetricsF metrics(dashboardCaptionFont());
    const int width = static_cast<int>(std::max(tileSize + 14, metrics.horizontalAdvance(text()) + 4));
    return {width, static_cast<int>(6 + tileSize + 6 + std::ceil(metrics.height()))};
}

void ProviderIconButton::paintEvent(QPaintEvent* /*event*/) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileRect();
    const QColor tint = resolved(tint_);
    painter.setPen(QPen(isSelected() ? withOpacity(tint, 0.7) : palette.borderSoft, 1));
    painter.setBrush(isSelected() ? withOpacity(tint, 0.2) : withOpacity(Qt::white, 0.06));
    painter.drawEllipse(tile.adjusted(0.5, 0.5, -0.5, -0.5));

    const QColor logoColor = isSelected() ? tint : palette.textSecondary;
    const QRectF logoRect(tile.center().x() - 13, tile.center().y() - 13, 26, 26);
    if (!logo_.isNull()) {
        // The artwork is a white mask: keep its shape, take the colour.
        const qreal ratio = devicePixelRatioF();
        QImage tinted(QSize(26, 26) * ratio, QImage::Format_ARGB32_Premultiplied);
        tinted.setDevicePixelRatio(ratio);
        tinted.fill(Qt::transparent);
        {
            QPainter mask(&tinted);
            mask.setRenderHint(QPainter::SmoothPixmapTransform);
            mask.drawImage(QRectF(0, 0, 26, 26), logo_);
            mask.setCompositionMode(QPainter::CompositionMode_SourceIn);
            mask.fillRect(QRectF(0, 0, 26, 26), logoColor);
        }
        painter.drawImage(logoRect, tinted);
    } else {
        paintSymbol(painter, logoRect, "sparkles", 20, QFont::Normal, logoColor);
    }

    if (providerEnabled_) {
        painter.setPen(QPen(withOpacity(palette.panelTint, 0.8), 1));
        painter.setBrush(palette.success);
        painter.drawEllipse(dotRect());
    }

    painter.setFont(dashboardCaptionFont());
    painter.setPen(isSelected() ? palette.textPrimary : palette.textSecondary);
    painter.drawText(QRectF(0, tile.bottom() + 6, width(), height() - tile.bottom() - 6),
                     Qt::AlignHCenter | Qt::AlignTop, text());
}

// ---- OpenAI, Gemini, OpenRouter -----------------------------------------------------------------

ProviderSection::ProviderSection(Provider provider, ProviderBindings& bindings, std::shared_ptr<UrlOpener> urlOpener,
                                 QWidget* parent)
    : QWidget(parent), provider_(provider), bindings_(bindings) {
    const SectionSpec spec = specOf(provider);
    keyName_ = spec.key;
    modelNames_ = spec.models;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(glowingTitle(QString::fromUtf8(spec.title), this));
    column->addWidget(secondaryText(qt(spec.subtitle()), this));

    toggle_ = new SettingCardToggle(bindings_.isEnabled(provider), switchTexts(spec.switchTitle(), spec.switchSubtitle()),
                                    spec.icon, providerTint(provider), this);
    connect(toggle_, &SettingCardToggle::toggled, this, [this](bool on) { bindings_.setEnabled(provider_, on); });
    column->addWidget(toggle_);

    card_ = new GlassCardBackground(18, false, this);
    QVBoxLayout* fields = cardColumn(card_);
    key_ = new LabeledSecureField(qt(uitext::apiKeyRequired()), QString::fromUtf8(spec.keyPlaceholder),
                                  qt(bindings_.key(keyName_)), card_);
    connect(key_, &LabeledField::textEdited, this,
            [this](const QString& text) { bindings_.setKey(keyName_, text.toStdString()); });
    fields->addWidget(key_);
    for (std::size_t index = 0; index < spec.models.size(); ++index) {
        const ProviderModel model = spec.models[index];
        auto* field = new LabeledField(qt(spec.modelLabels[index]()), QString::fromUtf8(spec.modelPlaceholders[index]),
                                       qt(bindings_.model(model)), card_);
        connect(field, &LabeledField::textEdited, this,
                [this, model](const QString& text) { bindings_.setModel(model, text.toStdString()); });
        fields->addWidget(field);
        models_.push_back(field);
    }
    warnings_.push_back(warningLabel(qt(spec.keyMissing()), card_));
    for (auto text : spec.modelMissing) warnings_.push_back(warningLabel(qt(text()), card_));
    for (WrappedLabel* warning : warnings_) fields->addWidget(warning);
    column->addWidget(card_);

    auto* linkRow = new QHBoxLayout;
    linkRow->setSpacing(6);
    auto* lead = new ShrinkingLabel(qt(uitext::getAnAPIKeyAt()), dashboardCaptionFont(), 1, this);
    lead->setColor(&DashboardThemePalette::textSecondary);
    linkRow->addWidget(lead);
    const QString address = QString::fromUtf8(spec.keyPage);
    link_ = new KeyPageLink(address, this);
    connect(link_, &QAbstractButton::clicked, this, [urlOpener, address] {
        if (urlOpener) urlOpener->openUrl("https://" + address.toStdString());
    });
    linkRow->addWidget(link_);
    linkRow->addStretch(1);
    column->addLayout(linkRow);
    refresh();
}

QStringList ProviderSection::visibleWarnings() const { return shownTexts(warnings_); }

void ProviderSection::refresh() {
    const bool on = bindings_.isEnabled(provider_);
    toggle_->setOn(on);
    showCardEnabled(*card_, on);
    const std::string key = bindings_.key(keyName_);
    showText(*key_, key);
    warnings_[0]->setVisible(on && isBlank(key));
    for (std::size_t index = 0; index < modelNames_.size(); ++index) {
        const std::string& model = bindings_.model(modelNames_[index]);
        showText(*models_[index], model);
        warnings_[index + 1]->setVisible(on && isBlank(model));
    }
}

// ---- Ollama -----------------------------------------------------------------------------------

CloudModelMenuButton::CloudModelMenuButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CloudModelMenuButton::setLabel(const QString& label) {
    if (label_ == label) return;
    label_ = label;
    update();
}

QSize CloudModelMenuButton::sizeHint() const {
    const QFontMetricsF metrics(dashboardCaptionFont());
    return {200, static_cast<int>(std::ceil(metrics.height() + 20)) + 4};
}

void CloudModelMenuButton::paintEvent(QPaintEvent* /*event*/) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(2, 2, -2, -2);
    paintGlassSurface(painter, shape, 12, glassFieldLook(palette));
    const QRectF content = shape.adjusted(12, 0, -12, 0);
    const QRectF chevron(content.right() - 14, content.top(), 14, content.height());
    paintSymbol(painter, chevron, "chevron.down", 12, QFont::DemiBold, palette.textMuted);
    painter.setFont(dashboardCaptionFont());
    painter.setPen(palette.textPrimary);
    const QRectF textRect = content.adjusted(0, 0, -22, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(dashboardCaptionFont()).elidedText(label_, Qt::ElideRight, textRect.width()));
}

OllamaSettingsSection::OllamaSettingsSection(ProviderBindings& bindings, MainLoop& loop,
                                             std::shared_ptr<PollinationsService> gateway, QWidget* parent)
    : QWidget(parent), bindings_(bindings), models_(loop, std::move(gateway)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(20);
    column_->addWidget(glowingTitle(QStringLiteral("Ollama"), this));
    column_->addWidget(secondaryText(qt(uitext::useOllamaVisionForLocalOrCloud()), this));
    toggle_ = new SettingCardToggle(bindings_.isEnabled(Provider::ollama),
                                    switchTexts(uitext::enableOllamaVision(), uitext::overridesBuiltInVisionModels()),
                                    "wand.and.stars", &DashboardThemePalette::accent, this);
    connect(toggle_, &SettingCardToggle::toggled, this,
            [this](bool on) { bindings_.setEnabled(Provider::ollama, on); });
    column_->addWidget(toggle_);

    modeCard_ = new GlassCardBackground(18, false, this);
    QVBoxLayout* modeColumn = cardColumn(modeCard_);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(new ShrinkingLabel(qt(uitext::mode()), dashboardTitleFont(), 1, modeCard_), 1);
    mode_ = new SegmentedControl({QStringLiteral("Cloud"), QStringLiteral("Local")}, modeCard_);
    mode_->setFixedWidth(220);
    connect(mode_, &SegmentedControl::selectionChanged, this,
            [this](int index) { bindings_.setOllamaMode(index == 1 ? OllamaMode::local : OllamaMode::cloud); });
    modeRow->addWidget(mode_);
    modeColumn->addLayout(modeRow);
    modeColumn->addWidget(secondaryText(qt(uitext::cloudAndLocalAreMutuallyExclusive()), modeCard_));
    column_->addWidget(modeCard_);

    models_.onChanged = [this](bool) { refresh(); };
    cloudShown_ = bindings_.ollamaMode() == OllamaMode::cloud;
    buildProviderCard();
    refresh();
}

void OllamaSettingsSection::buildProviderCard() {
    delete providerCard_;
    menuButton_ = nullptr;
    menu_ = nullptr;
    refresh_ = nullptr;
    cloudKey_ = localModel_ = endpoint_ = localKey_ = nullptr;
    warnings_.clear();
    menuShows_.reset();
    menuLoading_.reset();
    providerCard_ = new GlassCardBackground(18, false, this);
    QVBoxLayout* column = cardColumn(providerCard_);
    if (cloudShown_) {
        buildCloudCard(column);
    } else {
        buildLocalCard(column);
    }
    column_->addWidget(providerCard_);
}

void OllamaSettingsSection::buildCloudCard(QVBoxLayout* column) {
    QWidget* card = providerCard_;
    column->addWidget(new ShrinkingLabel(qt(uitext::cloud()), dashboardTitleFont(), 1, card));
    auto* modelBlock = new QVBoxLayout;
    modelBlock->setSpacing(6);
    auto* caption = new ShrinkingLabel(qt(uitext::model()), dashboardCaptionFont(), 1, card);
    caption->setColor(&DashboardThemePalette::textSecondary);
    modelBlock->addWidget(caption);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    menuButton_ = new CloudModelMenuButton(card);
    menu_ = new QMenu(menuButton_);
    menuButton_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, [this] { models_.load(false); });
    row->addWidget(menuButton_, 1);
    refresh_ = new GlassSymbolButton("arrow.clockwise", card);
    refresh_->setToolTip(qt(uitext::refreshModels()));
    connect(refresh_, &QAbstractButton::clicked, this, [this] { models_.load(true); });
    row->addWidget(refresh_);
    modelBlock->addLayout(row);
    column->addLayout(modelBlock);
    cloudKey_ = new LabeledSecureField(qt(uitext::apiKeyRequired()), QStringLiteral("ollama_..."),
                                       qt(bindings_.key(ProviderKey::ollamaCloud)), card);
    connect(cloudKey_, &LabeledField::textEdited, this,
            [this](const QString& text) { bindings_.setKey(ProviderKey::ollamaCloud, text.toStdString()); });
    column->addWidget(cloudKey_);
    warnings_ = {warningLabel(qt(uitext::cloudModelIsEmpty()), card), warningLabel(qt(uitext::apiKeyIsRequired()), card),
                 warningLabel(QString(), card)};
    for (WrappedLabel* warning : warnings_) column->addWidget(warning);
}

void OllamaSettingsSection::buildLocalCard(QVBoxLayout* column) {
    QWidget* card = providerCard_;
    column->addWidget(new ShrinkingLabel(qt(uitext::local()), dashboardTitleFont(), 1, card));
    localModel_ = new LabeledField(qt(uitext::model()), QStringLiteral("genmini-3-flash-preview"),
                                   qt(bindings_.model(ProviderModel::ollamaLocal)), card);
    connect(localModel_, &LabeledField::textEdited, this,
            [this](const QString& text) { bindings_.setModel(ProviderModel::ollamaLocal, text.toStdString()); });
    endpoint_ = new LabeledField(qt(uitext::endpoint()), QString::fromUtf8(kDefaultOllamaLocalEndpoint.data(),
                                                                          kDefaultOllamaLocalEndpoint.size()),
                                 qt(bindings_.model(ProviderModel::ollamaLocalEndpoint)), card);
    connect(endpoint_, &LabeledField::textEdited, this, [this](const QString& text) {
        bindings_.setModel(ProviderModel::ollamaLocalEndpoint, text.toStdString());
    });
    localKey_ = new LabeledSecureField(qt(uitext::apiKeyOptional()), QStringLiteral("optional"),
                                       qt(bindings_.key(ProviderKey::ollamaLocal)), card);
    connect(localKey_, &LabeledField::textEdited, this,
            [this](const QString& text) { bindings_.setKey(ProviderKey::ollamaLocal, text.toStdString()); });
    column->addWidget(localModel_);
    column->addWidget(endpoint_);
    column->addWidget(localKey_);
}

void OllamaSettingsSection::rebuildMenu() {
    const OllamaCloudModels::State& state = models_.state();
    if (menuShows_ == state.models && menuLoading_ == state.loading) return;
    menuShows_ = state.models;
    menuLoading_ = state.loading;
    menu_->clear();
    if (state.loading) {
        menu_->addAction(qt(uitext::loadingModels()))->setEnabled(false);
    } else if (state.models.empty()) {
        menu_->addAction(qt(uitext::noModelsLoaded()))->setEnabled(false);
    } else {
        for (const std::string& name : state.models) {
            connect(menu_->addAction(qt(name)), &QAction::triggered, this,
                    [this, name] { bindings_.setModel(ProviderModel::ollamaCloud, name); });
        }
    }
}

QStringList OllamaSettingsSection::menuItems() const {
    QStringList items;
    if (menu_ == nullptr) return items;
    for (const QAction* action : menu_->actions()) items << action->text();
    return items;
}

QStringList OllamaSettingsSection::visibleWarnings() const { return shownTexts(warnings_); }

void OllamaSettingsSection::refresh() {
    const bool on = bindings_.isEnabled(Provider::ollama);
    toggle_->setOn(on);
    const bool cloud = bindings_.ollamaMode() == OllamaMode::cloud;
    {
        const QSignalBlocker block(mode_);
        mode_->setCurrentIndex(cloud ? 0 : 1);
    }
    if (cloud != cloudShown_) {
        cloudShown_ = cloud;
        buildProviderCard();
    }
    showCardEnabled(*modeCard_, on);
    showCardEnabled(*providerCard_, on);
    if (cloudShown_) {
        const std::string& model = bindings_.model(ProviderModel::ollamaCloud);
        menuButton_->setLabel(model.empty() ? qt(uitext::selectModel()) : qt(model));
        const std::string key = bindings_.key(ProviderKey::ollamaCloud);
        showText(*cloudKey_, key);
        warnings_[0]->setVisible(on && isBlank(model));
        warnings_[1]->setVisible(on && isBlank(key));
        const std::optional<std::string>& error = models_.state().error;
        warnings_[2]->setText(error ? qt(*error) : QString());
        warnings_[2]->setVisible(error.has_value());
        rebuildMenu();
    } else {
        showText(*localModel_, bindings_.model(ProviderModel::ollamaLocal));
        showText(*endpoint_, bindings_.model(ProviderModel::ollamaLocalEndpoint));
        showText(*localKey_, bindings_.key(ProviderKey::ollamaLocal));
    }
}

// ---- Page -------------------------------------------------------------------------------------

ProviderSettingsPage::ProviderSettingsPage(const DashboardContext& context, QWidget* parent)
    : SettingsPageScroll(parent), context_(context), bindings_(*context.storage, *context.gateway),
      selection_(selectedProvider(bindings_.settings())), observedSwitches_(switches()) {
    columnLayout()->addWidget(glowingTitle(qt(uitext::providers()), widget()));
    columnLayout()->addWidget(secondaryText(qt(uitext::chooseTheActiveVisionProvider()), widget()));

    auto* picker = new GlassCardBackground(18, false, widget());
    auto* row = new QHBoxLayout(picker);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    const std::array<std::pair<const char*, const char*>, 4> looks = {
        {{"OllamaLogo", "Ollama"}, {"OpenAILogo", "OpenAI"}, {"GeminiLogo", "Gemini"}, {"OpenRouterLogo", "OpenRouter"}}};
    for (Provider provider : kAllProviders) {
        const auto& [asset, title] = looks[static_cast<std::size_t>(provider)];
        auto* button = new ProviderIconButton(QString::fromUtf8(asset), QString::fromUtf8(title), picker);
        button->setTint(providerTint(provider));
        connect(button, &QAbstractButton::clicked, this, [this, provider] { select(provider); });
        row->addWidget(button, 1);
        buttons_[static_cast<std::size_t>(provider)] = button;
    }
    columnLayout()->addWidget(picker);
    showSection();
    finish();
    refresh();
    if (context.changes) changes_ = context.changes->subscribe([this] { refresh(); });
}

ProviderSettingsPage::~ProviderSettingsPage() = default;

ProviderIconButton* ProviderSettingsPage::button(Provider provider) const {
    return buttons_[static_cast<std::size_t>(provider)];
}

std::array<bool, 4> ProviderSettingsPage::switches() const {
    std::array<bool, 4> on{};
    for (Provider provider : kAllProviders) on[static_cast<std::size_t>(provider)] = bindings_.isEnabled(provider);
    return on;
}

void ProviderSettingsPage::select(Provider provider) {
    if (provider == selection_ && section_) return;
    selection_ = provider;
    showSection();
    refresh();
}

void ProviderSettingsPage::showSection() {
    // The old section may hold the control whose click caused the change: it goes after that
    // click's handler has returned.
    if (section_) {
        section_->hide();
        columnLayout()->removeWidget(section_);
        section_->deleteLater();
    }
    QWidget* section = nullptr;
    if (selection_ == Provider::ollama) {
        std::shared_ptr<PollinationsService> gateway = context_.sharedGateway;
        if (!gateway) gateway = std::shared_ptr<PollinationsService>(std::shared_ptr<void>(), context_.gateway);
        section = new OllamaSettingsSection(bindings_, *context_.loop, std::move(gateway), widget());
    } else {
        section = new ProviderSection(selection_, bindings_, context_.urlOpener, widget());
    }
    columnLayout()->insertWidget(3, section);
    section_ = section;
}

void ProviderSettingsPage::refresh() {
    const std::array<bool, 4> now = switches();
    if (now != observedSwitches_) {
        observedSwitches_ = now;
        const Provider rule = selectedProvider(bindings_.settings());
        if (rule != selection_) {
            selection_ = rule;
            showSection();
        }
    }
    for (Provider provider : kAllProviders) {
        ProviderIconButton* each = button(provider);
        each->setSelected(provider == selection_);
        each->setProviderEnabled(now[static_cast<std::size_t>(provider)]);
        if (provider == Provider::ollama) each->setTint(providerTint(provider));
    }
    if (auto* ollama = qobject_cast<OllamaSettingsSection*>(section_.data())) ollama->refresh();
    if (auto* other = qobject_cast<ProviderSection*>(section_.data())) other->refresh();
}

}  // namespace corvanta
