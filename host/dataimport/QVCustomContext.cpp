/*
 * Keeps named variables and objects for one import, and binds the context to one thread through
 * counted starts. Objects added while the context is started are remembered by name and dropped
 * when the count returns to zero.
 */
#include "host/dataimport/QVCustomContext.h"

#include "host/rtl/Exceptions.h"

#include <QThread>

TQVContextObject* TQVCustomContext::ByName(const QString& AName) const { return FObjects.value(AName).get(); }

void TQVCustomContext::AddObject(const QString& AName, std::unique_ptr<TQVContextObject> AObject)
{
  FObjects.insert(AName, std::shared_ptr<TQVContextObject>(std::move(AObject)));
  // A name is listed only once, even when its object is replaced again during the same start.
  if (FThreadStarts > 0 && !FThreadObjects.contains(AName))
    FThreadObjects.append(AName);
}

void TQVCustomContext::StartForThread()
{
  const void* thread = QThread::currentThread();
  if (FThreadStarts > 0 && FThread != thread)
    throw Exception(QStringLiteral("The import context is in use by another thread"));
  FThread = thread;
  ++FThreadStarts;
}

void TQVCustomContext::StopForThread()
{
  // A stop from another thread, or one without a matching start, does nothing.
  if (FThreadStarts <= 0 || FThread != QThread::currentThread())
    return;
  if (--FThreadStarts > 0)
    return;
  for (const QString& name : FThreadObjects)
    FObjects.remove(name);
  FThreadObjects.clear();
  FThread = nullptr;
}

bool TQVCustomContext::IsStartedForThread() const
{
  return FThreadStarts > 0 && FThread == QThread::currentThread();
}

void TQVCustomContext::Clear()
{
  FVariables.clear();
  FObjects.clear();
}
