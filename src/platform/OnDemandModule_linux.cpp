#include "platform/OnDemandModule.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

void *onDemandEntry(const char *name, const char *entry, QString *error)
{
    // Installed, the modules are in the library folder beside the program's
    // (found from the program's own file, which any thread may read); in the
    // build, the programs' run path leads to them.
    const QString programFolder =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path();
    const QByteArray installed =
        QFile::encodeName(programFolder + QStringLiteral("/../" LANTORA_MODULE_SUBDIR "/")) + name;
    void *module = ::dlopen(installed.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        module = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    void *address = module ? ::dlsym(module, entry) : nullptr;
    if (!address)
        *error = QString::fromLocal8Bit(::dlerror());
    return address;
}
