// One connection point of a module: ties the host's pin index to where the
// module keeps the pin's value, applies changes from the host and reports the
// module's output status back. Both frame generations use this class; the
// module type is the template argument, and the generation's differences are
// read from ModuleT::kFrameGeneration.
//
// ModuleT must provide:
//   HostWord CallHost(int32_t opcode, int32_t index, HostWord value, void* ptr, float opt);
//   virtual void OnPinChange(BasicPin<ModuleT>* pin);
#pragma once

#include <cstdint>
#include <cstring>

#include "se_sdk/HostCallback.h"
#include "se_sdk/PinCodes.h"

namespace se_sdk {

template <class ModuleT>
class BasicPin {
public:
    BasicPin() = default;
    virtual ~BasicPin() = default;
    BasicPin(const BasicPin&) = delete;
    BasicPin& operator=(const BasicPin&) = delete;

    // Binds the pin. With a variable the module's variable is left as it is;
    // without one the pin prepares its own storage by datatype.
    void Init(ModuleT* module, std::int32_t index, std::int32_t datatype, void* variable) {
        m_module = module;
        m_index = index;
        m_datatype = datatype;
        m_variable = variable;
        m_status = PIN_STATUS_STATIC;
        std::memset(m_storage, 0, sizeof m_storage);
        if (variable != nullptr) return;
        switch (datatype) {
            case DATATYPE_LIST:
            case DATATYPE_SWITCH:
            case DATATYPE_WORD32:
                m_variable = m_storage;
                break;
            case DATATYPE_WORD32B:
                if (ModuleT::kFrameGeneration >= 2) m_variable = m_storage;
                break;
            case DATATYPE_AUDIO: {
                const HostWord buffer =
                    module->CallHost(SEHOST_PIN_BUFFER, index, 0, nullptr, 0.0f);
                std::memcpy(m_storage, &buffer, sizeof buffer);
                m_variable = m_storage;
                break;
            }
            default:
                break;
        }
    }

    // A change from the host (generation 1): new status, value word stored by
    // datatype, then the module is told.
    void ApplyChange(std::int32_t status, std::int32_t value) {
        m_status = status;
        switch (m_datatype) {
            case DATATYPE_LIST: {
                const std::uint16_t low = static_cast<std::uint16_t>(value);
                std::memcpy(m_variable, &low, sizeof low);
                break;
            }
            case DATATYPE_SWITCH: {
                const std::uint8_t on = value != 0 ? 1 : 0;
                std::memcpy(m_variable, &on, sizeof on);
                break;
            }
            case DATATYPE_WORD32:
                std::memcpy(m_variable, &value, sizeof value);
                break;
            case DATATYPE_HOSTHELD:
                m_module->CallHost(SEHOST_PIN_VALUE, m_index, value, nullptr, 0.0f);
                break;
            default:
                break;
        }
        NotifyModule();
    }

    // A status-only change (generation 2 stores no value).
    void ApplyStatus(std::int32_t status) {
        m_status = status;
        NotifyModule();
    }

    // Reports a new status of this pin to the host; the pin's own status
    // does not change. The clock travels in the pointer argument.
    void SendStatusChange(std::uint32_t clock, std::int32_t status) {
        m_module->CallHost(SEHOST_PIN_STATUS, m_index, status,
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(clock)), 0.0f);
    }

    std::int32_t getStatus() const { return m_status; }
    std::int32_t getIndex() const { return m_index; }
    std::int32_t getDatatype() const { return m_datatype; }
    void* getVariable() const { return m_variable; }

    void* m_variable = nullptr;
    ModuleT* m_module = nullptr;
    std::int32_t m_index = 0;
    std::int32_t m_status = PIN_STATUS_STATIC;
    std::int32_t m_datatype = kUnboundDatatype;
    unsigned char m_storage[sizeof(HostWord)] = {};

private:
    void NotifyModule() {
        m_module->OnPinChange(this);
        if (m_status == PIN_STATUS_ONE_CHANGE) m_status = PIN_STATUS_STATIC;
    }
};

}  // namespace se_sdk
