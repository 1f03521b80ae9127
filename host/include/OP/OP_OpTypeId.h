#pragma once

// The family a node belongs to.
enum OP_OpTypeId : int { OP_NETWORK_OPTYPE_ID = 0, ROP_OPTYPE_ID = 5, COP2_OPTYPE_ID = 8 };
