# A loop whose flagged-group branch jumps over the call of the reference loop: the call and
# what sets it up are not timed. Two steps in one pass; a region that branches is not timed.
	.text
	.file	1 "groups.h"
	.file	2 "avx2.cpp"
	.type	_ZN12_GLOBAL__N_14scanEPKhmb, @function
_ZN12_GLOBAL__N_14scanEPKhmb:
	.loc 1 30 0
	movl	$1, %ecx
.L2:
	.loc 2 40 0
	# LLVM-MCA-BEGIN avx2 32
	vmovdqu	(%rdi,%rcx), %ymm0
	vpor	%ymm0, %ymm2, %ymm2
	# LLVM-MCA-END avx2 32
	.loc 2 41 0
	# LLVM-MCA-BEGIN avx2 32
	vmovdqu	32(%rdi,%rcx), %ymm0
	vpor	%ymm0, %ymm2, %ymm2
	# LLVM-MCA-END avx2 32
	.loc 1 31 0
	vpmovmskb	%ymm2, %eax
	testl	%eax, %eax
	je	.L4
	.loc 1 32 0
	leaq	-1(%rdi,%rcx), %rdi
	movl	$65, %esi
	call	_ZN14validatequodlet17scan_byte_by_byteEPKhmbNS_4RuleE@PLT
	cmpq	$64, %rax
	jbe	.L6
.L4:
	.loc 1 30 0
	addq	$64, %rcx
	cmpq	%rsi, %rcx
	jb	.L2
.L6:
	ret
	.size	_ZN12_GLOBAL__N_14scanEPKhmb, .-_ZN12_GLOBAL__N_14scanEPKhmb
	.type	branchy, @function
branchy:
	# LLVM-MCA-BEGIN branchy 8
	testq	%rdi, %rdi
	je	.L9
	movq	(%rdi), %rax
.L9:
	# LLVM-MCA-END branchy 8
	ret
	.size	branchy, .-branchy
