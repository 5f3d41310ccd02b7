// IQETm2vDeliveryDamage: the damage tally of the open file's delivery chain.
#include "delivery/FramePump.h"
#include "reader/Cm2vFile3.h"

namespace QETReader {

HRESULT Cm2vFile3::GetDamage(LONGLONG* pDamaged, LONGLONG* pLost, LONGLONG* pRejected) {
    ObjectLock lock(objectLock_);
    if (!pDamaged || !pLost || !pRejected) return E_POINTER;
    const QETDelivery::DeliveryDamage damage = pump_ ? pump_->Damage() : QETDelivery::DeliveryDamage{};
    *pDamaged = damage.damaged;
    *pLost = damage.lost;
    *pRejected = damage.rejected;
    return S_OK;
}

}  // namespace QETReader
