#pragma once

#include "infrastructure/migration/data_snapshot_service.h"

#include <QSemaphore>

#include <atomic>
#include <memory>

namespace tarnu::test {

// Holds the next snapshot import (on its worker) after its first batch of rows has been
// written, part of it done, until release(): a test cancels at that moment however
// loaded the machine and however the progress reports were merged on their way.
class ImportGate
{
public:
    ImportGate()
        : m_state(std::make_shared<State>())
    {
        SnapshotImportControl::setBatchHook([state = m_state](qint64 done, qint64 total) {
            if (done <= 0 || done >= total || !state->armed.exchange(false))
                return;
            state->holding = true;
            state->gate.acquire();
            state->holding = false;
        });
    }
    ~ImportGate()
    {
        release();
        SnapshotImportControl::setBatchHook({});
    }
    ImportGate(const ImportGate &) = delete;
    ImportGate &operator=(const ImportGate &) = delete;

    // An import is being held.
    bool isHolding() const { return m_state->holding; }
    // Lets the held import (or the next one, if none is held yet) go on.
    void release()
    {
        if (!m_state->released.exchange(true))
            m_state->gate.release();
    }

private:
    struct State
    {
        QSemaphore gate;
        std::atomic<bool> armed{true};
        std::atomic<bool> holding{false};
        std::atomic<bool> released{false};
    };
    std::shared_ptr<State> m_state;
};

} // namespace tarnu::test
