#include "app/engineer_desk.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "app/production_layout.h"
#include "platform/files.h"

namespace app {
namespace {

constexpr int kPanelHeight = 64;
constexpr int kPanelPointSize = 14;
constexpr int kPanelLeastPointSize = 9;
// How often an idle sign-in is looked at.
constexpr int kIdleCheckMs = 5000;
// How often the order file is looked at for another program's start or end (the command line).
constexpr int kOrderCheckMs = 1000;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

EngineerDesk::EngineerDesk(QWidget& window, config::EngineerSettings settings,
                           const std::string& stationDirectory, Surroundings surroundings,
                           config::EngineerSignIn::Clock clock)
    : QObject(&window),
      window_(window),
      signIn_(std::move(settings), std::move(clock)),
      file_(stationDirectory),
      around_(std::move(surroundings)),
      panel_(new QLabel(&window)) {  // owned by the window
    panel_->setObjectName("OrderPanel");
    panel_->setAlignment(Qt::AlignCenter);
    panel_->setAutoFillBackground(true);
    QFont font = panel_->font();
    font.setPointSize(kPanelPointSize);
    font.setBold(true);
    panel_->setFont(font);
    panel_->hide();
    window.installEventFilter(this);
    // A text field with the focus takes Ctrl+E for itself (the end of its line), and without a
    // window manager no shortcut of the window fires: the key is caught on its way to any
    // control of the window.
    qApp->installEventFilter(this);

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), &window);  // the window's
    shortcut->setObjectName("EngineerShortcut");
    connect(shortcut, &QShortcut::activated, this,
            [this] { around_.guarded([this] { openDialog(); }); });
    if (required()) {
        // With the key every choice in the lists is logged; it runs after the window's own
        // handler, so it sees the new selection.
        for (const char* name : {"ModeComboBox", "CurrentComboBox"}) {
            if (auto* list = window.findChild<QComboBox*>(name)) {
                connect(list, &QComboBox::activated, this, [this] {
                    around_.log("Selection changed, Model=" + around_.model() +
                                ",Current=" + around_.current());
                });
            }
        }
        auto* idle = new QTimer(this);  // owned by this desk
        idle->setInterval(kIdleCheckMs);
        connect(idle, &QTimer::timeout, this, [this] { signedIn(); });
        idle->start();
    }
    auto* orderCheck = new QTimer(this);  // owned by this desk
    orderCheck->setInterval(kOrderCheckMs);
    connect(orderCheck, &QTimer::timeout, this, [this] {
        // Looked at again on the next tick while a handler or a device runs.
        if ((!around_.working || !around_.working()) && orderStamp() != stamp_) {
            around_.guarded([this] { refresh(); });
        }
    });
    orderCheck->start();
    refresh();
}

EngineerDesk::~EngineerDesk() = default;

bool EngineerDesk::signedIn() {
    bool expired = false;
    const bool in = signIn_.signedIn(&expired);
    if (expired) {
        around_.log("Engineer Sign Out : idle");
        around_.holdChanged();
    }
    return in;
}

bool EngineerDesk::signIn(const std::string& password) {
    if (!required()) {
        return true;
    }
    bool in = false;
    try {
        in = signIn_.signIn(password);
    } catch (const config::PasswordSettingError& error) {
        around_.log(std::string("Engineer Sign In refused : ") + error.what());
        throw;
    }
    around_.log(in ? "Engineer Sign In" : "Engineer Sign In refused : wrong password");
    around_.holdChanged();
    return in;
}

void EngineerDesk::signOut() {
    if (signIn_.signedIn()) {
        signIn_.signOut();
        around_.log("Engineer Sign Out");
        around_.holdChanged();
    }
}

bool EngineerDesk::allows(const std::string& action) {
    if (!required()) {
        return true;
    }
    if (signedIn()) {
        signIn_.touch();
        return true;
    }
    around_.log("Engineer Sign In required : " + action + " refused");
    return false;
}

void EngineerDesk::startOrder(const std::string& number, const std::string& quantity) {
    if (!allows("order start")) {
        throw std::runtime_error("Sign in as the engineer to start a work order.");
    }
    production::WorkOrder order;
    order.number = number;
    order.model = around_.model();
    order.current = around_.current();
    const std::optional<int> parsed = production::parseQuantity(quantity);
    if (!parsed) {
        throw std::runtime_error("The quantity must be a whole number from 1 to " +
                                 std::to_string(production::kMaxQuantity) + ".");
    }
    order.quantity = *parsed;
    if (order.model.empty() || order.current.empty()) {
        throw std::runtime_error("Choose the order's model and current first.");
    }
    file_.start(order);  // throws why not
    around_.log("Order Start : " + order.number + ",Model=" + order.model +
                ",Current=" + order.current + ",Quantity=" + std::to_string(order.quantity));
    refresh();
}

void EngineerDesk::endOrder() {
    if (!allows("order end")) {
        throw std::runtime_error("Sign in as the engineer to end the work order.");
    }
    const std::optional<production::WorkOrder> ended = file_.end();
    if (ended && !ended->number.empty()) {
        around_.log("Order End : " + ended->number + ",Done=" + std::to_string(ended->done()) +
                    " of " + std::to_string(ended->quantity));
    } else if (ended) {
        around_.log("Order End : unreadable order file removed");
    }
    refresh();
}

bool EngineerDesk::holdsLists() {
    if (order_) {
        return true;
    }
    return required() && !signedIn();
}

EngineerDesk::Stamp EngineerDesk::orderStamp() const {
    std::error_code error;
    const std::filesystem::path path = platform::nativePath(file_.path());
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(path, error);
    return std::make_pair(size, error ? std::filesystem::file_time_type() : written);
}

void EngineerDesk::refresh() {
    stamp_ = orderStamp();
    std::string problem;
    try {
        order_ = file_.load();
    } catch (const std::exception& error) {
        order_.reset();
        problem = error.what();
    }
    unlisted_ = order_ && !around_.showOrder(order_->model, order_->current);
    if (unlisted_) {
        problem = "the settings no longer list its model " + order_->model + " and current " +
                  order_->current;
    }
    show(order_, problem);
    around_.holdChanged();
}

std::shared_ptr<void> EngineerDesk::holdOrder() const {
    if (!platform::isExistingFile(file_.path())) {
        return nullptr;
    }
    return std::shared_ptr<platform::FileLock>(file_.lock(production::kOrderWait));
}

std::string EngineerDesk::holdBack(const std::string& model, const std::string& current) const {
    try {
        const std::optional<production::WorkOrder> order = file_.load();
        if (order && order->complete()) {
            return production::orderCompleteText(*order);
        }
        if (order && unlisted_) {
            return "Order " + order->number + ": its model and current are not in the settings";
        }
        // Started or changed by another program since the window last showed it.
        if (order && (order->model != model || order->current != current)) {
            return "Order " + order->number + " writes " + order->model + " " + order->current +
                   ", not " + model + " " + current;
        }
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

std::string EngineerDesk::orderNumber() const {
    try {
        const std::optional<production::WorkOrder> order = file_.load();
        return order ? order->number : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

std::string EngineerDesk::countPassed(const reader::Outcome& outcome) const {
    try {
        file_.countPassed(outcome.uid);
    } catch (const std::exception& error) {
        return std::string("Error : order count not saved: ") + error.what();
    }
    return {};
}

void EngineerDesk::show(const std::optional<production::WorkOrder>& order,
                        const std::string& problem) {
    const bool wanted = order.has_value() || !problem.empty();
    QPalette palette = panel_->palette();
    if (!problem.empty()) {
        text_ = qt("Work order: no device is written\n" + problem);
        palette.setColor(QPalette::Window, QColor(255, 96, 96));
    } else if (order) {
        const std::string head =
            "Order " + order->number + "   " + order->model + "  " + order->current + "\n";
        text_ = qt(order->complete() ? head + "COMPLETE: " + std::to_string(order->done()) +
                                           " of " + std::to_string(order->quantity) + " done"
                                     : head + std::to_string(order->done()) + " done, " +
                                           std::to_string(order->remaining()) + " to go");
        palette.setColor(QPalette::Window,
                         order->complete() ? QColor(255, 220, 0) : QColor(200, 230, 255));
    }
    panel_->setPalette(palette);
    if (wanted != panelShown_) {
        panelShown_ = wanted;
        // The original window grows by the panel while it shows, so nothing else is covered.
        // Production mode's fills its screen already: the panel goes into the free part of
        // the controls' column, and the window keeps its size.
        if (productionBand() == nullptr) {
            window_.resize(window_.width(),
                           window_.height() + (wanted ? kPanelHeight : -kPanelHeight));
        }
        panel_->setVisible(wanted);
    }
    place();
}

const QWidget* EngineerDesk::productionBand() const {
    return window_.findChild<QWidget*>("ProductionBand");
}

void EngineerDesk::place() {
    // Under the controls' column, as wide as its bands: production mode's result panel beside
    // it stays whole.
    const QWidget* band = window_.findChild<QWidget*>("Panel2");
    const int width = band != nullptr && band->width() > 0 ? band->width() : window_.width();
    const QWidget* production = productionBand();
    const int top = production != nullptr ? production->geometry().bottom() + 1
                                          : window_.height() - kPanelHeight;
    panel_->setGeometry(0, top, width, kPanelHeight);
    fitText();
    panel_->raise();
}

void EngineerDesk::fitText() {
    // A long order number in the column's width: the text gets smaller, down to a size still
    // read at arm's length; beyond that the middle of a line gives way (all of it in the tip).
    const QStringList lines = text_.split(u'\n');
    const int room = std::max(1, panel_->width() - 8);
    QFont font = panel_->font();
    int size = kPanelPointSize;
    const auto widest = [&lines](const QFontMetrics& metrics) {
        int widest = 0;
        for (const QString& line : lines) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        return widest;
    };
    font.setPointSize(size);
    while (size > kPanelLeastPointSize && widest(QFontMetrics(font)) > room) {
        font.setPointSize(--size);
    }
    panel_->setFont(font);
    const QFontMetrics metrics(font);
    QStringList shown;
    for (const QString& line : lines) {
        shown << metrics.elidedText(line, Qt::ElideMiddle, room);
    }
    panel_->setText(shown.join(u'\n'));
    panel_->setToolTip(shown == lines ? QString() : text_);
}

bool EngineerDesk::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == &window_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_E && key->modifiers() == Qt::ControlModifier) {
            around_.guarded([this] { openDialog(); });
            return true;
        }
    }
    if (watched == &window_ && event->type() == QEvent::Resize && panelShown_) {
        // Once the window has laid out its bands for the new size.
        QTimer::singleShot(0, this, [this] { place(); });
    }
    return QObject::eventFilter(watched, event);
}

void EngineerDesk::openDialog() {
    auto* dialog = new QDialog(&window_);  // owned by the window until it closes
    dialog->setObjectName("EngineerDialog");
    dialog->setWindowTitle("Engineer");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(dialog);  // each owned by the dialog
    QLineEdit* password = nullptr;
    QPushButton* signInButton = nullptr;
    QPushButton* signOutButton = nullptr;
    if (required()) {
        password = new QLineEdit(dialog);
        password->setObjectName("EngineerPasswordEdit");
        password->setEchoMode(QLineEdit::Password);
        signInButton = new QPushButton("Sign In", dialog);
        signInButton->setObjectName("EngineerSignInButton");
        signOutButton = new QPushButton("Sign Out", dialog);
        signOutButton->setObjectName("EngineerSignOutButton");
        auto* signRow = new QHBoxLayout;  // owned by the form once added
        signRow->addWidget(password);
        signRow->addWidget(signInButton);
        signRow->addWidget(signOutButton);
        form->addRow("Password", signRow);
    }
    auto* number = new QLineEdit(dialog);
    number->setObjectName("OrderNumberEdit");
    auto* quantity = new QLineEdit(dialog);
    quantity->setObjectName("OrderQuantityEdit");
    auto* start = new QPushButton("Start Order", dialog);
    start->setObjectName("OrderStartButton");
    auto* end = new QPushButton("End Order", dialog);
    end->setObjectName("OrderEndButton");
    auto* status = new QLabel(dialog);
    status->setObjectName("EngineerStatus");
    form->addRow("Order number", number);
    form->addRow("Quantity", quantity);
    auto* orderRow = new QHBoxLayout;
    orderRow->addWidget(start);
    orderRow->addWidget(end);
    form->addRow(orderRow);
    form->addRow(status);

    const auto say = [this, status] {
        std::string text = order_ ? production::orderLine(*order_) : "No work order runs";
        if (required()) {
            text += signedIn() ? "; engineer signed in" : "; engineer not signed in";
        }
        status->setText(qt(text + "\nModel and current: the window's lists"));
    };
    const auto run = [this, status, say](const std::function<void()>& action) {
        around_.guarded([&] {
            try {
                action();
                say();
            } catch (const std::exception& error) {
                status->setText(qt(error.what()));
            }
        });
    };
    if (password != nullptr) {
        connect(signInButton, &QPushButton::clicked, dialog, [this, password, run, status] {
            run([this, password, status] {
                const bool in = signIn(password->text().toStdString());
                password->clear();
                if (!in) {
                    throw std::runtime_error("Wrong password.");
                }
            });
        });
        connect(signOutButton, &QPushButton::clicked, dialog,
                [this, run] { run([this] { signOut(); }); });
    }
    connect(start, &QPushButton::clicked, dialog, [this, number, quantity, run] {
        run([&] { startOrder(number->text().toStdString(), quantity->text().toStdString()); });
    });
    connect(end, &QPushButton::clicked, dialog, [this, run] { run([this] { endOrder(); }); });
    say();
    dialog->open();
    // In production mode over the controls' column, as the Records window: the result panel
    // stays in sight.
    if (const auto* layout = window_.findChild<ProductionLayout*>()) {
        layout->placeBesidePanel(*dialog);
    }
}

}  // namespace app
