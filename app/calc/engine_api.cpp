#include "app/calc/engine_api.h"

namespace korvant::calc {

const TEngineApi& LeasingEngine() {
    static const TEngineApi api{LeasInitialize, LeasInput,    LeasGetResult,
                                LeasTerminate,  LeasGetError, Compare};
    return api;
}

const TEngineApi& LaanEngine() {
    static const TEngineApi api{LaanInitialize, LaanInput,    LaanGetResult,
                                LaanTerminate,  LaanGetError, Compare};
    return api;
}

}  // namespace korvant::calc
