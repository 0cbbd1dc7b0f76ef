# A loop that runs the marked step straight through, and a marked step in no loop.
	.text
	.file	1 "plain.cpp"
	.globl	scan
	.type	scan, @function
scan:
	.loc 1 10 0
	xorl	%eax, %eax
	vpxor	%xmm1, %xmm1, %xmm1
.L3:
	.loc 1 12 0
#APP
# 12 "plain.cpp" 1
	# LLVM-MCA-BEGIN step 64
# 0 "" 2
#NO_APP
	vmovdqa64	(%rdi,%rax), %zmm0
	.loc 1 13 0
	vpord	%zmm0, %zmm1, %zmm1	# a comment
#APP
# 13 "plain.cpp" 1
	# LLVM-MCA-END step 64
# 0 "" 2
#NO_APP
	.loc 1 14 0
	addq	$64, %rax
	cmpq	%rsi, %rax
	jb	.L3
	vptestmb	%zmm1, %zmm1, %k0
	kmovq	%k0, %rax
	ret
	.size	scan, .-scan
	.globl	tail
	.type	tail, @function
tail:
	.loc 1 20 0
#APP
	# LLVM-MCA-BEGIN tail 16
#NO_APP
	movdqu	(%rdi), %xmm0
#APP
	# LLVM-MCA-END tail 16
#NO_APP
	pmovmskb	%xmm0, %eax
	ret
	.size	tail, .-tail
