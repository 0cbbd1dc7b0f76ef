// aarch64: "#" starts an immediate, "//" a comment; GNU as's byte immediates sign-extended,
// which LLVM's parser takes only as the byte; b.ne and cbnz branch back.
	.arch armv8-a
	.text
	.file	1 "neon.cpp"
	.type	scan, %function
scan:
	.loc 1 20 0
	mov	x2, 0
	movi	v2.4s, 0
.L3:
	.loc 1 21 0
#APP
// 21 "neon.cpp" 1
	# LLVM-MCA-BEGIN neon 16
// 0 "" 2
#NO_APP
	ldr	q0, [x0, x2]
	movi	v1.16b, 0xffffffffffffffe0
	cmeq	v0.16b, v0.16b, v1.16b	// whitespace
	orr	v2.16b, v2.16b, v0.16b
#APP
// 22 "neon.cpp" 1
	# LLVM-MCA-END neon 16
// 0 "" 2
#NO_APP
	.loc 1 23 0
	add	x2, x2, #16
	cmp	x2, x1
	b.ne	.L3
	umaxv	s2, v2.4s
	ret
	.size	scan, .-scan
	.type	tail, %function
tail:
	mov	x3, x0
.L7:
	# LLVM-MCA-BEGIN tail 1
	ldrb	w4, [x3], #1
	# LLVM-MCA-END tail 1
	sub	x1, x1, #1
	cbnz	x1, .L7
	ret
	.size	tail, .-tail
