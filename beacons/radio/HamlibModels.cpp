#include "HamlibModels.h"

#include "NumberText.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

#include <QStringList>
#include <algorithm>
#include <clocale>
#include <hamlib/rig.h>
#include <hamlib/rotator.h>
#include <mutex>

// Hamlib 4.5 appends every debug message, whatever the debug level, to a process-wide
// history through add2debugmsgsave(), which measures the history and then appends to it
// with no lock: two threads calling Hamlib at once can overrun it. Hamlib calls it through
// the dynamic linker, so this definition takes the place of the library's own, and the
// history is not kept. The program never shows it: hamlibErrorText() gives an error's own
// text only, through rigerror2().
extern "C" void add2debugmsgsave(const char*) {}

namespace beacons {

namespace {

void sortModels(QList<HamlibModel>& models) {
    std::sort(models.begin(), models.end(), [](const HamlibModel& a, const HamlibModel& b) {
        const int maker = QString::compare(a.maker, b.maker, Qt::CaseInsensitive);
        if (maker != 0)
            return maker < 0;
        const int name = QString::compare(a.name, b.name, Qt::CaseInsensitive);
        return name != 0 ? name < 0 : a.number < b.number;
    });
}

int addRig(const rig_caps* caps, rig_ptr_t data) {
    auto* models = static_cast<QList<HamlibModel>*>(data);
    models->append({static_cast<int>(caps->rig_model), QString::fromLatin1(caps->mfg_name),
                    QString::fromLatin1(caps->model_name)});
    return 1; // go on
}

int addRotator(const rot_caps* caps, rig_ptr_t data) {
    auto* models = static_cast<QList<HamlibModel>*>(data);
    models->append({static_cast<int>(caps->rot_model), QString::fromLatin1(caps->mfg_name),
                    QString::fromLatin1(caps->model_name)});
    return 1;
}

QString nameIn(const QList<HamlibModel>& models, int number) {
    for (const HamlibModel& model : models) {
        if (model.number == number)
            return model.maker + QLatin1Char(' ') + model.name;
    }
    return QStringLiteral("model %1").arg(number);
}

int numberFrom(const SettingsStore& store, const QString& key, int fallback) {
    const QString text = store.value(settings::kProperties, key);
    if (text.trimmed().isEmpty())
        return fallback;
    return roundToInt32(leadingNumber(text));
}

// Writes key only when its text differs from what the store holds, an absent key reading
// as absentText.
void storeIfChanged(SettingsStore& store, const QString& key, const QString& text,
                    const QString& absentText) {
    if (store.value(settings::kProperties, key, absentText) != text)
        store.setValue(settings::kProperties, key, text);
}

QString flagText(bool on) {
    return numberText(on ? 1 : 0);
}

} // namespace

std::mutex& hamlibGlobalLock() {
    static std::mutex lock;
    return lock;
}

void quietHamlib() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Around its number parsing (rig_open, position reads) Hamlib keeps the pointer
        // setlocale() gives for LC_NUMERIC, switches to "C" and switches back to the name
        // kept, which its own switch has freed, and a radio and a rotator on two threads
        // switch it under each other. Once LC_NUMERIC is "C" its name is the C library's
        // constant and every one of those switches changes nothing. The program reads and
        // writes numbers through Qt, which does not look at LC_NUMERIC.
        std::setlocale(LC_NUMERIC, "C");
        rig_set_debug(RIG_DEBUG_NONE);
    });
}

const QList<HamlibModel>& hamlibRigModels() {
    static const QList<HamlibModel> models = [] {
        quietHamlib();
        QList<HamlibModel> list;
        const std::lock_guard<std::mutex> hold(hamlibGlobalLock());
        rig_load_all_backends();
        rig_list_foreach(addRig, &list);
        sortModels(list);
        return list;
    }();
    return models;
}

const QList<HamlibModel>& hamlibRotatorModels() {
    static const QList<HamlibModel> models = [] {
        quietHamlib();
        QList<HamlibModel> list;
        const std::lock_guard<std::mutex> hold(hamlibGlobalLock());
        rot_load_all_backends();
        rot_list_foreach(addRotator, &list);
        sortModels(list);
        return list;
    }();
    return models;
}

QString hamlibModelCaption(const HamlibModel& model) {
    return QStringLiteral("%1 %2 (%3)").arg(model.maker, model.name).arg(model.number);
}

QString hamlibRigName(int number) {
    return nameIn(hamlibRigModels(), number);
}

QString hamlibRotatorName(int number) {
    return nameIn(hamlibRotatorModels(), number);
}

bool hamlibModelMatches(const HamlibModel& model, const QString& filter) {
    const QString caption = hamlibModelCaption(model);
    const QStringList words = filter.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::all_of(words.begin(), words.end(), [&](const QString& word) {
        return caption.contains(word, Qt::CaseInsensitive);
    });
}

QString hamlibErrorText(int code) {
    const std::lock_guard<std::mutex> hold(hamlibGlobalLock());
    return hamlibErrorTextLocked(code);
}

QString hamlibErrorTextLocked(int code) {
    // rigerror() gives Hamlib's history of debug messages, which ends with the error's own
    // text and which this program does not keep (see add2debugmsgsave above); rigerror2()
    // gives the error's own text alone, the last line should a later Hamlib add more.
    const char* text = rigerror2(code);
    const QString all = text ? QString::fromLocal8Bit(text) : QString();
    const QStringList lines = all.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty())
            return line;
    }
    return QStringLiteral("Hamlib error %1").arg(code);
}

HamlibRigSettings loadHamlibRigSettings(const SettingsStore& store) {
    HamlibRigSettings s;
    s.model = std::max(0, numberFrom(store, settings::kHamlibModel, 0));
    s.port = store.value(settings::kProperties, settings::kHamlibPort).trimmed();
    s.speed = std::max(0, numberFrom(store, settings::kHamlibSpeed, 0));
    s.setModeUsb = numberFrom(store, settings::kHamlibSetMode, 0) != 0;
    return s;
}

void storeHamlibRigSettings(SettingsStore& store, const HamlibRigSettings& s) {
    storeIfChanged(store, settings::kHamlibModel, numberText(s.model), numberText(0));
    storeIfChanged(store, settings::kHamlibPort, s.port, QString());
    storeIfChanged(store, settings::kHamlibSpeed, numberText(s.speed), numberText(0));
    storeIfChanged(store, settings::kHamlibSetMode, flagText(s.setModeUsb), flagText(false));
}

RotatorSettings loadRotatorSettings(const SettingsStore& store) {
    RotatorSettings s;
    s.model = std::max(0, numberFrom(store, settings::kRotatorModel, 0));
    s.port = store.value(settings::kProperties, settings::kRotatorPort).trimmed();
    s.speed = std::max(0, numberFrom(store, settings::kRotatorSpeed, 0));
    s.target = numberFrom(store, settings::kRotatorTarget, 1) != 0 ? RotatorTarget::MapClick
                                                                   : RotatorTarget::Off;
    s.longPath = numberFrom(store, settings::kRotatorLongPath, 0) != 0;
    return s;
}

void storeRotatorSettings(SettingsStore& store, const RotatorSettings& s) {
    storeIfChanged(store, settings::kRotatorModel, numberText(s.model), numberText(0));
    storeIfChanged(store, settings::kRotatorPort, s.port, QString());
    storeIfChanged(store, settings::kRotatorSpeed, numberText(s.speed), numberText(0));
    storeIfChanged(store, settings::kRotatorTarget, flagText(s.target == RotatorTarget::MapClick),
                   flagText(true));
    storeIfChanged(store, settings::kRotatorLongPath, flagText(s.longPath), flagText(false));
}

const QList<int>& hamlibSpeeds() {
    static const QList<int> speeds{115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200, 300};
    return speeds;
}

} // namespace beacons
